// For tests whose children run as the preview account (the program runs them
// so as root): the files those children run must be readable by it. From a
// checkout inside a folder the account cannot enter (a clone in /root, mode
// 0700) they are not, so the test uses a copy made once per test program in
// /tmp, readable by all and removed when the program ends. Elsewhere, and
// when we are not root, the files are used where they are.
#pragma once

#include "platform/account_folders.h"
#include "platform/remove_tree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace zantro::testing {

// `source` (a folder, or a file), or a copy of it that the preview account
// can read. `layout` is the copy's path below its folder (to keep relative
// paths between copies, give each its path in the source tree).
inline std::filesystem::path readable_for_preview_account(const std::filesystem::path& source,
                                                          const std::filesystem::path& layout) {
    namespace fs = std::filesystem;
    const auto account = platform::account_for_children(platform::kPreviewAccountName);
    if (!account || !platform::first_unreadable_path(source, *account, true)) return source;

    struct Copies {
        fs::path folder;
        std::map<fs::path, fs::path> made;
        ~Copies() {
            if (!folder.empty()) (void)platform::remove_tree(folder);
        }
    };
    static std::mutex mutex;
    static Copies copies;
    std::lock_guard lock(mutex);
    if (auto found = copies.made.find(source); found != copies.made.end()) return found->second;
    if (copies.folder.empty()) {
        auto made = platform::make_private_folder("zantro-test-copy-");
        if (!made) {
            ADD_FAILURE() << "no folder for readable copies: " << made.error();
            return source;
        }
        copies.folder = *made;
        ::chmod(copies.folder.c_str(), 0755);
    }
    const fs::path target = copies.folder / layout;
    // Every folder on the way is open to the account.
    for (fs::path step = copies.folder; const fs::path& part : layout.parent_path()) {
        step /= part;
        fs::create_directory(step);
        ::chmod(step.c_str(), 0755);
    }
    std::error_code error;
    if (fs::is_directory(source)) {
        if (Status copied = platform::copy_readable_tree(source, target); !copied) {
            ADD_FAILURE() << "cannot copy " << source << ": " << copied.error();
        }
    } else if (fs::copy_file(source, target, error); error || ::chmod(target.c_str(), 0755) != 0) {
        ADD_FAILURE() << "cannot copy " << source << ": " << error.message();
    }
    copies.made[source] = target;
    return target;
}

}  // namespace zantro::testing

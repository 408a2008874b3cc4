// The page's files as the app scheme serves them. The end-to-end hooks are a
// chunk of their own, embedded apart from the page; only a program started
// with --automation serves it. Any thread.
#pragma once

#include "app/asset_table.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zantro::shell {

enum class AutomationAssets { Withheld, Served };

// The file for a request path of app://localhost, by the page's lookup rules
// (fallback to index.html). The hooks' chunk is found only when `hooks` is
// Served. Answers nullopt only when even index.html is missing or damaged.
std::optional<assets::Asset> page_asset(std::string_view request_path, AutomationAssets hooks);

// The files the page asks for first: its start document and the scripts,
// styles and icon that document names. Their embedded streams are
// decompressed on a thread of this object's own, begun before the window is
// made, so by the time the web process asks for the first script (the
// largest file, some 20 ms of decompressing) the window's main thread only
// hands it over. Each file is given out once, as page_asset would answer for
// its path; later requests for it are served as every other file is.
class PageReadAhead {
public:
    PageReadAhead(std::string start_path, AutomationAssets hooks);
    ~PageReadAhead();
    PageReadAhead(const PageReadAhead&) = delete;
    PageReadAhead& operator=(const PageReadAhead&) = delete;

    // The file read ahead for exactly `request_path`, or nullopt when it is
    // not one of them or was already given out. Waits only while that file
    // is still being read (or, at first, while the start document is).
    std::optional<assets::Asset> take(std::string_view request_path);

private:
    struct File {
        std::string path;
        bool read = false;
        std::optional<assets::Asset> asset;
    };
    void read_all(std::string start_path, AutomationAssets hooks);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_listed = false;     // m_files holds every path that will be read
    std::vector<File> m_files;
    std::thread m_thread;
};

// The root-relative addresses (src="/…" and href="/…") a document names, in
// order, each once.
std::vector<std::string> named_page_files(std::string_view document);

}  // namespace zantro::shell

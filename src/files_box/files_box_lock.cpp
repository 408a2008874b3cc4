#include "files_box/files_box_lock.h"

#include "files_box/files_box_errors.h"

namespace zantro::files_box {

Result<FilesBoxLock> lock_files_box() {
    // Guards no data of its own: it orders whole operations on the tree.
    static PoisonableMutex mutex{std::string(kPoisonedLock)};
    return mutex.lock();
}

}  // namespace zantro::files_box

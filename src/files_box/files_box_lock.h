// The process-wide File Box lock. Every File Box command and the stored-file
// service hold it for all of their blocking work, so at most one of them
// touches the tree at a time. An operation that unwinds (throws) while holding
// it poisons it for the rest of the process: every later lock_files_box then
// fails with "poisoned lock: another task failed inside".
#pragma once

#include "common/poisonable_mutex.h"

namespace zantro::files_box {

using FilesBoxLock = PoisonableMutex::Guard;

// Takes the one File Box lock; any thread, blocks until it is free.
Result<FilesBoxLock> lock_files_box();

}  // namespace zantro::files_box

/*
 * Looks for a render node in the device folder and, when there is none, turns on the engine's CPU
 * painting through its environment variable.
 */
#include "shell/paint_mode.h"

#include <cstdlib>
#include <string>
#include <system_error>

namespace zantro::shell {

bool has_render_node(const std::filesystem::path& device_folder) {
    std::error_code error;
    // With the error_code forms a folder that cannot be read ends the loop instead of throwing.
    for (std::filesystem::directory_iterator entry(device_folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->path().filename().string().starts_with("renderD")) return true;
    }
    return false;
}

void choose_paint_mode(const std::filesystem::path& device_folder) {
    if (std::getenv(kCpuPaintingVariable) != nullptr) return;
    if (!has_render_node(device_folder)) (void)::setenv(kCpuPaintingVariable, "1", 0);
}

}  // namespace zantro::shell

// How the web view paints its layers: on the GPU, or on the CPU where no GPU
// can be reached. Chosen once at start-up, before any thread exists; reads
// the device folder and the environment only, with no GTK or WebKit call.
#pragma once

#include <filesystem>

namespace zantro::shell {

// The engine reads this variable in every web process it starts.
inline constexpr const char* kCpuPaintingVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// Whether `device_folder` (normally /dev/dri) holds a DRM render node, through
// which alone a process draws on a GPU. A missing folder holds none. Any thread.
bool has_render_node(const std::filesystem::path& device_folder);

// Main thread, before any other thread starts (it may set an environment
// variable). Without a render node GL is Mesa's software rasterizer, and the
// engine's GPU painter on it holds each layer's drawing state and textures in
// ordinary memory besides what its CPU painter needs; so the web view paints
// on the CPU then. A value already set for the variable is left as it is.
void choose_paint_mode(const std::filesystem::path& device_folder = "/dev/dri");

}  // namespace zantro::shell

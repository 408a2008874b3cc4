#include "files_box/files_box_commands.h"

#include "files_box/files_box_ops.h"

#include <utility>

namespace zantro::files_box {
namespace {

using app::CommandArgs;
using Json = nlohmann::json;

// Runs one command's blocking work. Exceptions must not cross into the
// dispatcher; by the time one arrives here it has already poisoned the lock.
template <typename Work>
Result<Json> run_blocking(Work&& work) {
    try {
        return work();
    } catch (...) {
        return make_error(error_to_string(std::current_exception()));
    }
}

}  // namespace

std::string error_to_string(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return std::string("task failed: ") + e.what();
    } catch (...) {
        return "task failed";
    }
}

void register_files_box_commands(app::CommandRegistry& registry) {
    registry.add_body("zantro_files_box_list", [](const CommandArgs& args, const AppHandle& app) {
        return run_blocking([&] { return list_files_box_folder(app, args.text("path")); });
    });
    registry.add_body("zantro_files_box_folder", [](const CommandArgs& args, const AppHandle& app) {
        return run_blocking([&] { return create_files_box_folder(app, args.text("path")); });
    });
    registry.add_body("zantro_files_box_preview", [](const CommandArgs& args, const AppHandle& app) {
        return run_blocking([&] { return preview_files_box_image(app, args.text("path")); });
    });
    registry.add_body("zantro_files_box_read_text", [](const CommandArgs& args, const AppHandle& app) {
        return run_blocking([&] {
            return read_files_box_text(app, args.text("path"), args.count("offset"), args.count("limit"));
        });
    });
}

}  // namespace zantro::files_box

/*
 * Connects File Box command names to the functions that do the work. A body reads its named
 * arguments, calls the matching work function and hands its result or error back as the command's
 * reply. Most bodies pass through run_blocking, which turns an exception into an ordinary command
 * error by way of error_to_string. Nothing is stored here: the application handle and the
 * arguments arrive with each call.
 */
#include "files_box/files_box_commands.h"

#include "files_box/files_box_ops.h"
#include "files_box/files_box_store.h"

#include <utility>

namespace zantro::files_box {
namespace {

using app::CommandArgs;
// Replies keep the member order in which they are built.
using Json = ReplyValue;

// Runs one command's blocking work. Exceptions must not cross into the
// dispatcher; by the time one arrives here it has already poisoned the lock.
template <typename Work>
Result<Json> run_blocking(Work&& work) {
    // The work is called before this function returns, so callers can capture their arguments by
    // reference. An error that the work returns passes through unchanged; only exceptions are
    // translated.
    try {
        return work();
    } catch (...) {
        // current_exception has to be taken inside the handler, while the exception is still being
        // handled.
        return make_error(error_to_string(std::current_exception()));
    }
}

}  // namespace

// Rethrows to find out the type: a std::runtime_error("disk") gives "task failed: disk", and
// anything not derived from std::exception gives "task failed". The pointer must not be null,
// because rethrowing a null one is undefined.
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
    // The registered lambdas capture nothing, so they stay valid after this function returns.
    // Arguments are read within the guarded work, which means an exception from reading them is
    // caught as well.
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
    // expectedContent is read as optional and the other two as plain text, so a call without it
    // still reaches the work function, which receives the absence as such.
    registry.add_body("zantro_files_box_write_text", [](const CommandArgs& args, const AppHandle& app) {
        return run_blocking([&] {
            return write_files_box_text(app, args.text("path"), args.text("content"),
                                        args.optional_text("expectedContent"));
        });
    });
    registry.add_body("zantro_files_box_write_json", [](const CommandArgs& args, const AppHandle& app) {
        return run_blocking([&] {
            return write_files_box_json(app, args.text("path"), args.text("content"),
                                        args.optional_text("expectedContent"));
        });
    });
    // The return type is spelled out because the two returns differ: one gives an error, the other
    // wraps the stored value in Json.
    registry.add_body("zantro_files_box_put", [](const CommandArgs& args, const AppHandle& app) -> Result<Json> {
        auto stored = files_box_store_file(app, args.text("path"), args.text("name"), args.text("base64"));
        if (!stored) return std::move(stored).take_error();
        return Json(std::move(stored).value());
    });
    registry.add_body("zantro_files_box_move", [](const CommandArgs& args, const AppHandle& app) {
        return run_blocking([&] { return move_files_box_entry(app, args.text("path"), args.text("destination")); });
    });
    registry.add_body("zantro_files_box_delete", [](const CommandArgs& args, const AppHandle& app) {
        return run_blocking([&] { return delete_files_box_entries(app, args.text_list("paths")); });
    });
    registry.add_body("zantro_files_box_import", [](const CommandArgs& args, const AppHandle& app) {
        return run_blocking(
            [&] { return import_files_box_entries(app, args.text("path"), args.text_list("sources")); });
    });
    registry.add_body("zantro_files_box_export", [](const CommandArgs& args, const AppHandle& app) {
        return run_blocking(
            [&] { return export_files_box_entries(app, args.text_list("paths"), args.text("destination")); });
    });
}

}  // namespace zantro::files_box

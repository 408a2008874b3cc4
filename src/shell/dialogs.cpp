/*
 * Shows a GTK dialog, waits for the user in a nested main loop and hands one JSON value to the
 * callback before returning to the caller. A scripted answer, while one remains, takes the place
 * of the dialog. Otherwise a message gets its own dialog and other kinds share the file chooser.
 * The dialog object is released before the callback runs, so the callback does not find it still
 * on screen.
 */
#include "shell/dialogs.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <string>

namespace zantro::shell {
namespace {

// The scripted answers of end-to-end tests; read once. Main thread only.
std::deque<nlohmann::json>& test_answers(bool automation) {
    // Built on the first call, whose automation value holds for the whole run; later values are
    // ignored.
    static std::deque<nlohmann::json> answers = [automation] {
        std::deque<nlohmann::json> list;
        const char* text = automation ? std::getenv("ZANTRO_TEST_DIALOG_ANSWERS") : nullptr;
        if (!text) return list;
        // Exceptions are off here: malformed text gives a discarded value, which is not an array,
        // so the queue stays empty.
        nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
        if (parsed.is_array()) {
            for (auto& answer : parsed) list.push_back(std::move(answer));
        }
        return list;
    }();
    return answers;
}

void add_filters(GtkFileChooser* chooser, const std::vector<DialogFilter>& filters) {
    for (const auto& entry : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, entry.name.c_str());
        // The extension "png" becomes the pattern "*.png"; a file that matches one pattern of the
        // filter is shown.
        for (const auto& ext : entry.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
        // The chooser takes over the filter's floating reference, so it is not released here.
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

nlohmann::json chooser_answer(GtkFileChooser* chooser, bool multiple) {
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    nlohmann::json paths = nlohmann::json::array();
    for (GSList* item = files; item; item = item->next) {
        // Copied into the JSON value before the free below; the strings and the list nodes both
        // belong to this function.
        paths.push_back(static_cast<char*>(item->data));
        g_free(item->data);
    }
    g_slist_free(files);
    // With multiple set, one picked file still gives an array of one.
    if (multiple) return paths;
    return paths.empty() ? nlohmann::json() : paths[0];
}

}  // namespace

MessageButtons message_buttons(const DialogOptions& options) {
    MessageButtons buttons{.ok = options.ok_label.empty() ? kDefaultOkLabel : options.ok_label,
                           .cancel = std::nullopt};
    if (!options.cancel_label.empty()) buttons.cancel = options.cancel_label;
    return buttons;
}

void show_dialog(GtkWindow* parent, std::string_view kind, const DialogOptions& options, bool automation,
                 DialogDone done) {
    auto& answers = test_answers(automation);
    if (!answers.empty()) {
        nlohmann::json answer = std::move(answers.front());
        // Removed before the callback, so that a dialog opened from it gets the next answer.
        answers.pop_front();
        done(std::move(answer));
        return;
    }

    if (kind == "message") {
        const GtkMessageType type = options.kind == "error"     ? GTK_MESSAGE_ERROR
                                    : options.kind == "warning" ? GTK_MESSAGE_WARNING
                                                                : GTK_MESSAGE_INFO;
        // The message goes through "%s", so a percent sign in it is shown as text.
        GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s",
                                                   options.message.c_str());
        if (!options.title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
        // The page decides by the label it gets back, so the buttons show
        // exactly the labels it passed and a question never has only an OK.
        const MessageButtons buttons = message_buttons(options);
        if (buttons.cancel) gtk_dialog_add_button(GTK_DIALOG(dialog), buttons.cancel->c_str(), GTK_RESPONSE_CANCEL);
        gtk_dialog_add_button(GTK_DIALOG(dialog), buttons.ok.c_str(), GTK_RESPONSE_OK);
        // The Enter key picks Cancel when there is one.
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), buttons.cancel ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_OK);
        // Closing the window gives a response other than OK, so a message without a cancel label
        // then answers "Cancel" though it shows no such button.
        const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
        gtk_widget_destroy(dialog);
        // Closing the dialog any other way than its OK button counts as Cancel.
        done(response == GTK_RESPONSE_OK ? buttons.ok : buttons.cancel.value_or(kDefaultCancelLabel));
        return;
    }

    const bool save = kind == "save";
    const bool directory = !save && options.directory;
    const bool multiple = !save && options.multiple;
    const GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                        : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkFileChooserNative* native = gtk_file_chooser_native_new(options.title.c_str(), parent, action,
                                                               save ? "_Save" : "_Open", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    add_filters(chooser, options.filters);
    const std::string& default_path = options.default_path;
    if (!default_path.empty()) {
        // A bare name such as "notes.txt" names no folder, so it just fills the name field of a
        // save dialog.
        if (save && default_path.find('/') == std::string::npos) {
            gtk_file_chooser_set_current_name(chooser, default_path.c_str());
        } else {
            gtk_file_chooser_set_filename(chooser, default_path.c_str());
        }
    }
    const gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(native));
    // Read before the unref, since the chooser is the same object as the dialog.
    nlohmann::json answer = response == GTK_RESPONSE_ACCEPT ? chooser_answer(chooser, multiple) : nlohmann::json();
    g_object_unref(native);
    done(std::move(answer));
}

}  // namespace zantro::shell

// The message dialog on a real display: it shows the OK and Cancel labels
// the page passed and answers the label of the button pressed; closing the
// window answers the Cancel label, so a question is never confirmed by
// dismissing it.
#include "shell/dialogs.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zantro::shell::show_dialog;

// A modal dialog keeps its caller waiting, so these tests let a GLib timer play the user. ask puts
// a Press on its stack, starts the timer with a pointer to it and opens the dialog.
// press_when_shown then polls until the dialog is mapped, records the button labels in seen and
// clicks the wanted button or closes the window. The reply callback stores the answer, which ask
// returns together with the labels.
struct Press {
    std::string label;  // empty: close the window instead
    std::vector<std::string> seen;
};

std::string button_label(GtkDialog* dialog, gint response) {
    // GTK returns null for a response that has no button; the empty string stands for that, so a
    // dialog without a Cancel button adds nothing to seen.
    GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, response);
    return button ? gtk_button_get_label(GTK_BUTTON(button)) : "";
}

gboolean press_when_shown(gpointer data) {
    auto* press = static_cast<Press*>(data);
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* item = windows; item; item = item->next) {
        if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_mapped(GTK_WIDGET(item->data))) found = GTK_WIDGET(item->data);
    }
    g_list_free(windows);
    // Not mapped yet: keeping the source makes GLib call again about 50 ms later.
    if (!found) return G_SOURCE_CONTINUE;
    GtkDialog* dialog = GTK_DIALOG(found);
    // Labels are gathered before anything is pressed, while the dialog is still up. Cancel comes
    // first, which fixes the order the tests expect: {"Cancel", "Delete"}.
    for (gint response : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_OK}) {
        const std::string label = button_label(dialog, response);
        if (!label.empty()) press->seen.push_back(label);
    }
    if (press->label.empty()) {
        gtk_window_close(GTK_WINDOW(found));
        return G_SOURCE_REMOVE;
    }
    for (gint response : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_OK}) {
        // The wanted label is not empty here, so a missing button's empty label cannot match and
        // the lookup below yields a real button.
        if (button_label(dialog, response) == press->label) {
            gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(dialog, response)));
        }
    }
    return G_SOURCE_REMOVE;
}

nlohmann::json ask(const nlohmann::json& options, const std::string& press_label, std::vector<std::string>* seen) {
    Press press{.label = press_label, .seen = {}};
    const guint source = g_timeout_add(50, press_when_shown, &press);
    // Stays in place if no reply comes, and then matches none of the expected labels.
    nlohmann::json answer = "no answer";
    auto decoded = zantro::shell::decode_dialog_options({{"options", options}}, "message");
    EXPECT_TRUE(decoded) << decoded.error();
    if (!decoded) return answer;
    show_dialog(nullptr, "message", *decoded, false, [&](nlohmann::json reply) { answer = std::move(reply); });
    g_source_remove(source);
    *seen = press.seen;
    return answer;
}

class ZantroShellDialogs : public ::testing::Test {
protected:
    // gtk_init_check reports a missing display by returning false, where gtk_init would end the
    // whole test program.
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }
};

TEST_F(ZantroShellDialogs, MessageAnswersTheLabelOfThePressedButton) {
    const nlohmann::json question = {{"message", "Delete 1 selected entry from File Box?"},
                                     {"title", "Delete from File Box"},
                                     {"kind", "warning"},
                                     {"okLabel", "Delete"},
                                     {"cancelLabel", "Cancel"}};
    std::vector<std::string> seen;
    EXPECT_EQ(ask(question, "Cancel", &seen), "Cancel");
    EXPECT_EQ(seen, (std::vector<std::string>{"Cancel", "Delete"}));
    EXPECT_EQ(ask(question, "Delete", &seen), "Delete");
    EXPECT_EQ(ask(question, "", &seen), "Cancel");
}

TEST_F(ZantroShellDialogs, PlainMessageHasOneOkButton) {
    std::vector<std::string> seen;
    EXPECT_EQ(ask({{"message", "Saved."}}, "OK", &seen), "OK");
    EXPECT_EQ(seen, (std::vector<std::string>{"OK"}));
    // Closing answers "Cancel" even though this dialog shows no such button.
    EXPECT_EQ(ask({{"message", "Saved."}}, "", &seen), "Cancel");
}

}  // namespace

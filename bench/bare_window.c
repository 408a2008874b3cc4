/* The yardstick for start-up: a bare WebKitGTK window showing a one-line
 * page, with the same start-up probe as the program (see
 * src/shell/shell.cpp). Built only for the benchmarks. */
#include <gtk/gtk.h>
#include <stdlib.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

/* The descriptor to report on, or -1 when there is none or the report has been sent. */
static int probe_fd = -1;

/* Writes the monotonic time in microseconds as one line, then closes the descriptor and sets it to
   -1, so only the first message counts. The monotonic clock is shared by processes on one machine,
   so a parent can subtract its own start time. */
static void on_probe(WebKitUserContentManager *m, JSCValue *v, gpointer d) {
    if (probe_fd < 0) return;
    char line[32];
    int n = g_snprintf(line, sizeof line, "%" G_GINT64_FORMAT "\n", g_get_monotonic_time());
    /* The empty branch uses up the result of write, which may otherwise draw a compiler warning. */
    if (write(probe_fd, line, (size_t)n) < 0) {}
    close(probe_fd);
    probe_fd = -1;
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    const char *fd = getenv("ZANTRO_STARTUP_PROBE_FD");
    probe_fd = fd ? atoi(fd) : -1;
    WebKitUserContentManager *content = webkit_user_content_manager_new();
    /* Injected at document start, so the time marks when the page begins to load, not when it is
       drawn. */
    WebKitUserScript *probe = webkit_user_script_new(
        "window.webkit.messageHandlers.zantroStartupProbe.postMessage(0);",
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
    webkit_user_content_manager_add_script(content, probe);
    /* Connected before the handler is registered, so no message can arrive without a listener. */
    g_signal_connect(content, "script-message-received::zantroStartupProbe", G_CALLBACK(on_probe), NULL);
    webkit_user_content_manager_register_script_message_handler(content, "zantroStartupProbe");
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
    GtkWidget *view = webkit_web_view_new_with_user_content_manager(content);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<p>bare</p><script>void 0</script>", "app://localhost/");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}

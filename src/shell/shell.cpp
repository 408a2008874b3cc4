#include "shell/shell.h"

#include "app/asset_table.h"
#include "common/json_write.h"
#include "platform/browser_launch.h"
#include "shell/dialogs.h"
#include "shell/event_arguments.h"
#include "shell/main_thread.h"
#include "shell/page_assets.h"
#include "shell/plugin_args.h"
#include "shell/plugin_host.h"
#include "shell/serial_queue.h"
#include "shell/shell_message.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <sodium.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <memory>
#include <atomic>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <utility>

// The two halves of the bridge (src/shell/bridge.js for the page's world,
// src/shell/bridge_channel.js with the key), embedded at build time.
extern "C" const char zantro_bridge_script[];
extern "C" const char zantro_bridge_channel_script[];

namespace zantro::shell {
namespace {

constexpr std::string_view kAppOrigin = "app://localhost";
constexpr std::string_view kCloseRequestedEvent = "rozi://close-requested";
constexpr std::size_t kInvokeKeyBytes = 32;
// Opens every reply the shell sends (see WebViewReplySink); bridge_channel.js
// knows it too. Errors WebKit raises itself never start with it.
constexpr char kReplyMarker = '\x1e';

std::string random_key() {
    unsigned char bytes[kInvokeKeyBytes];
    randombytes_buf(bytes, sizeof bytes);
    char hex[kInvokeKeyBytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

// The script world of the bridge's key-holding half; page script never runs
// in it, and the shell's message handler exists only there.
constexpr const char* kBridgeWorld = "zantro-bridge";

std::string bridge_channel_source(const std::string& key) {
    std::string source = zantro_bridge_channel_script;
    const std::string marker = "@ZANTRO_INVOKE_KEY@";
    source.replace(source.find(marker), marker.size(), key);
    return source;
}

// The state of the one window. Created and destroyed on the main thread; the
// IPC thread reads m_options and m_key (immutable after start) and the
// plug-in host (thread-safe itself).
class Shell {
public:
    explicit Shell(const ShellOptions& options) : m_options(options), m_key(random_key()) {}

    Result<int> run();
    void emit(std::string_view event, const nlohmann::json& payload);
    void emit_json(std::string_view event, std::string json_text);

private:
    void build_view(WebKitWebContext* context, WebKitUserContentManager* content);
    void handle_message(const std::string& text, std::vector<std::string> extras, ReplyChannel channel);
    void handle_plugin(PluginCall call);
    void handle_test_command(PluginCall call);

    static void serve_asset(WebKitURISchemeRequest* request, gpointer self);
    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                                      WebKitScriptMessageReply* reply, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self);
    static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self);

    ShellOptions m_options;
    const std::string m_key;
    GtkWidget* m_window = nullptr;     // main thread
    WebKitWebView* m_view = nullptr;   // main thread
    std::string m_start_uri;           // main thread
    std::unique_ptr<PluginHost> m_plugins;  // made before the window, lives with the shell
    std::unique_ptr<PageReadAhead> m_read_ahead;  // made first in run(); taken from on the main thread
    CallAssembly m_calls;              // main thread
    SerialQueue m_ipc{"zantro-ipc"};
};

std::atomic<Shell*> g_shell{nullptr};

// Replies to one page call. Serialises on the replying thread, hands the text
// to the main thread, where WebKit may be touched.
//
// The reply travels as the error text of the page's postMessage promise,
// behind kReplyMarker, so the UI process never makes a JS value for it. A
// JS value needs a JSCContext, and the only one WebKit accepts is the shared
// context it made for the incoming message, which it recycles after ten idle
// seconds: a command that outlives that (the media cache, an import) would
// keep the old context alive next to its successor, and dropping the last
// reference to it later tears its engine down under the new one's string
// table, which crashes the UI process. The page's bridge strips the marker.
class WebViewReplySink final : public ReplySink {
public:
    explicit WebViewReplySink(WebKitScriptMessageReply* reply) : m_reply(webkit_script_message_reply_ref(reply)) {}
    // A sink that answered has handed its reference on with the answer; one
    // dropped unanswered gives it back on the main thread.
    ~WebViewReplySink() override {
        if (WebKitScriptMessageReply* reply = m_reply) {
            post_to_main([reply] { webkit_script_message_reply_unref(reply); });
        }
    }
    // The page's bridge reads the first character: "s" and a text result as
    // it stands (a whole project document needs no escaping and no second
    // parse), "o" and the JSON text of any other result, or "e" and the bare
    // error string. The reply is a C string, so a text holding U+0000 goes as
    // JSON, where it is escaped.
    void resolve(ReplyValue value) override {
        if (value.is_string()) {
            std::string& result = value.get_ref<std::string&>();
            if (result.find('\0') == std::string::npos && json_write::is_valid_utf8(result)) {
                if (result.capacity() >= result.size() + 2) {
                    // The producer left room for the two leading characters
                    // (a file's base64 text): the reply is made in place.
                    result.insert(0, {kReplyMarker, 's'});
                    send_text(std::move(result));
                    return;
                }
                send('s', result);
                return;
            }
        }
        std::string text;
        // Invalid UTF-8 is replaced, so a reply never fails to serialise: the
        // call still gets its one answer.
        json_write::append(text, value);
        send('o', text);
    }
    void reject(std::string error) override {
        std::string text = json_write::valid_utf8(std::move(error));
        std::replace(text.begin(), text.end(), '\0', ' ');
        send('e', text);
    }

private:
    void send(char kind, std::string_view body) {
        std::string text;
        text.reserve(body.size() + 2);
        text.push_back(kReplyMarker);
        text.push_back(kind);
        text.append(body);
        send_text(std::move(text));
    }
    // `text` already starts with the marker and the kind.
    void send_text(std::string text) {
        // A call is answered once; the reference goes with the answer, so the
        // main thread is woken once per call, not again for the release.
        WebKitScriptMessageReply* reply = std::exchange(m_reply, nullptr);
        if (!reply) return;
        post_to_main([reply, text = std::move(text)] {
            webkit_script_message_reply_return_error_message(reply, text.c_str());
            webkit_script_message_reply_unref(reply);
        });
    }
    WebKitScriptMessageReply* m_reply;
};

void Shell::serve_asset(WebKitURISchemeRequest* request, gpointer self) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // Only app://localhost serves the page.
    const std::string_view origin_prefix = "app://localhost/";
    if (std::string_view(uri).substr(0, origin_prefix.size()) != origin_prefix &&
        std::string_view(uri) != kAppOrigin) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    const char* path = webkit_uri_scheme_request_get_path(request);
    // The end-to-end hooks exist only for a program driven by tests.
    const auto hooks = static_cast<Shell*>(self)->m_options.automation ? AutomationAssets::Served
                                                                       : AutomationAssets::Withheld;
    auto& read_ahead = static_cast<Shell*>(self)->m_read_ahead;
    std::optional<assets::Asset> asset;
    if (read_ahead && path) asset = read_ahead->take(path);
    if (!asset) asset = page_asset(path ? path : "/", hooks);
    if (!asset) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    auto* bytes_owner = new std::vector<std::uint8_t>(std::move(asset->bytes));
    GBytes* bytes = g_bytes_new_with_free_func(
        bytes_owner->data(), bytes_owner->size(),
        [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, bytes_owner);
    const gint64 length = static_cast<gint64>(g_bytes_get_size(bytes));
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, asset->mime_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", asset->mime_type.c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

// A JS string's UTF-8 text, whole: a text may hold U+0000.
std::string value_text(JSCValue* value) {
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    if (!bytes) return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string out(data ? data : "", size);
    g_bytes_unref(bytes);
    return out;
}

// A JS string's UTF-8 text as WebKit hands it over, kept as it is: the
// piece's bytes stay in their GBytes until the call's texts are joined.
std::optional<CallAssembly::Piece> value_piece(JSCValue* value) {
    if (!jsc_value_is_string(value)) return std::nullopt;
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    if (!bytes) return CallAssembly::Piece{};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::shared_ptr<const void> owner(bytes, g_bytes_unref);  // any thread may let it go
    return CallAssembly::Piece{.text = std::string_view(data ? data : "", size), .owner = std::move(owner)};
}

// The acknowledgement of one piece of a long text; the bridge reads nothing
// from it (the call's own reply comes when the last piece is in).
void acknowledge_piece(WebKitScriptMessageReply* reply) {
    const char ack[] = {kReplyMarker, 's', '\0'};
    webkit_script_message_reply_return_error_message(reply, ack);
}

gboolean Shell::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                  WebKitScriptMessageReply* reply, gpointer self) {
    // Main thread. A message is one of
    //   [key "\n" JSON]                    a call, whole;
    //   [key "\n" JSON, "<id> <count>"]    a call whose <count> long texts follow in pieces;
    //   [key "\n" "piece <id> <end>", text] the next piece of call <id>'s current long text,
    //                                       <end> 1 when it is that text's last.
    auto* shell = static_cast<Shell*>(self);
    const auto refuse = [reply](const char* text) {
        webkit_script_message_reply_return_error_message(reply, text);
        return TRUE;
    };
    const auto element = [value](guint index) -> std::optional<std::string> {
        JSCValue* item = jsc_value_object_get_property_at_index(value, index);
        std::optional<std::string> text;
        if (jsc_value_is_string(item)) text = value_text(item);
        g_object_unref(item);
        return text;
    };
    if (!jsc_value_is_array(value)) return refuse("invalid message");
    std::optional<std::string> head = element(0);
    if (!head) return refuse("invalid message");
    std::string text = std::move(*head);
    const std::size_t newline = text.find('\n');
    const bool keyed = newline == shell->m_key.size() &&
                       sodium_memcmp(text.data(), shell->m_key.data(), shell->m_key.size()) == 0;
    if (!keyed) return refuse("Invalid invoke key.");
    text.erase(0, newline + 1);

    JSCValue* length_value = jsc_value_object_get_property(value, "length");
    const int length = jsc_value_to_int32(length_value);
    g_object_unref(length_value);

    constexpr std::string_view kPiece = "piece ";
    if (text.rfind(kPiece, 0) == 0) {
        auto framing = parse_number_pair(std::string_view(text).substr(kPiece.size()));
        std::optional<CallAssembly::Piece> piece;
        if (length == 2) {
            JSCValue* item = jsc_value_object_get_property_at_index(value, 1);
            piece = value_piece(item);
            g_object_unref(item);
        }
        if (!framing || framing->second > 1 || !piece) return refuse("invalid message");
        auto call = shell->m_calls.add(framing->first, framing->second == 1, std::move(*piece));
        if (!call) return refuse("invalid message");
        acknowledge_piece(reply);
        if (*call) {
            shell->m_ipc.post([shell, call = std::move(**call)]() mutable {
                shell->handle_message(call.envelope, call.take_texts(), std::move(call.reply));
            });
        }
        return TRUE;
    }

    auto sink = std::make_shared<WebViewReplySink>(reply);
    if (length == 2) {
        std::optional<std::string> second = element(1);
        auto framing = second ? parse_number_pair(*second) : std::nullopt;
        if (!framing) return refuse("invalid message");
        // A refused start is answered through the sink.
        (void)shell->m_calls.begin(framing->first, framing->second, std::move(text), ReplyChannel("ipc", sink));
        return TRUE;
    }
    if (length != 1) return refuse("invalid message");
    shell->m_ipc.post([shell, text = std::move(text), sink]() mutable {
        shell->handle_message(text, {}, ReplyChannel("ipc", sink));
    });
    return TRUE;
}

void Shell::handle_message(const std::string& text, std::vector<std::string> extras, ReplyChannel channel) {
    // IPC thread.
    auto message = parse_shell_message(text, std::move(extras));
    if (!message) {
        channel.reject(message.error());
        return;
    }
    if (message->name.rfind("plugin:", 0) == 0) {
        auto* args = std::get_if<nlohmann::json>(&message->payload);
        if (!args) {
            channel.reject(std::string(kInvalidMessage));
            return;
        }
        handle_plugin(PluginCall{std::move(message->name), std::move(*args), std::move(channel)});
        return;
    }
    CommandMessage command{message->name, std::move(message->payload), channel, m_options.app};
    const bool handled = m_options.invoke_handler && m_options.invoke_handler(command);
    if (!handled) channel.reject("Command " + message->name + " not found");
}

void Shell::handle_plugin(PluginCall call) {
    // IPC thread. Test-only commands exist only under --automation and never
    // reach the permission tables.
    if (m_options.automation && call.name.rfind("plugin:zantro-test|", 0) == 0) {
        handle_test_command(std::move(call));
        return;
    }
    m_plugins->handle(std::move(call));
}

void Shell::handle_test_command(PluginCall call) {
    if (call.name == "plugin:zantro-test|request-close") {
        // The same close request a window manager sends.
        post_to_main([this] {
            if (m_window) gtk_window_close(GTK_WINDOW(m_window));
        });
        call.reply.resolve(nullptr);
    } else if (call.name == "plugin:zantro-test|echo") {
        // A reply of the asked size, for round-trip benchmarks.
        auto size = decode_echo_size(call.args);
        if (!size) return call.reply.reject(size.error());
        call.reply.resolve(std::string(*size, 'x'));
    } else if (call.name == "plugin:zantro-test|emit") {
        // Lets end-to-end tests make the back end send an event.
        auto args = decode_test_emit(call.args);
        if (!args) return call.reply.reject(args.error());
        emit(args->event, args->payload);
        call.reply.resolve(nullptr);
    } else {
        call.reply.reject("Command " + call.name + " not found");
    }
}

// The payload reaches the page as string arguments of a fixed function,
// which the bridge parses with JSON.parse: no script text is built around a
// record of many megabytes, and the engine never runs it through its script
// parser. Events keep their order, as every call takes the same road.
void Shell::emit(std::string_view event, const nlohmann::json& payload) {
    // Serialised on the caller's thread; invalid UTF-8 is replaced, so the
    // text is always a valid string argument.
    std::string text;
    json_write::append(text, payload);
    emit_json(event, std::move(text));
}

namespace {

// Where the next piece of `text` from `start` ends: at most kEventPieceBytes
// on, never between the bytes of one character (each piece is a string of
// its own).
std::size_t piece_end(std::string_view text, std::size_t start) {
    std::size_t end = std::min(text.size(), start + kEventPieceBytes);
    while (end < text.size() && end > start + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return end;
}

}  // namespace

// A long text goes in pieces, one call each, that the bridge joins before it
// parses: WebKit copies a call's argument several times between the two
// processes, each time into memory it takes fresh for that size, and for a
// record of many megabytes that costs more than the pieces' calls, whose
// buffers are reused. Each call's arguments are handed over already in
// GVariant's serialised form (see emit_arguments), so the piece is copied
// once on our side. The pieces of one event are sent back to back in one
// main-thread turn, so nothing comes between them.
void Shell::emit_json(std::string_view event, std::string json_text) {
    auto* text = new std::string(std::move(json_text));
    // An event name is one C string to the page: it ends at a NUL.
    std::string name = json_write::valid_utf8(std::string(event.substr(0, event.find('\0'))));
    post_to_main([this, event = std::move(name), text] {
        const std::unique_ptr<std::string> owned(text);
        if (!m_view) return;
        std::size_t start = 0;
        do {
            const std::size_t end = piece_end(*owned, start);
            const bool more = end < owned->size();
            constexpr std::string_view kDeliver =
                "return window.__ZANTRO_SHELL_EMIT__ && window.__ZANTRO_SHELL_EMIT__(event, text, more);";
            // WebKit reads the arguments during the call and never drops a
            // floating reference it is given: the shell owns them and lets
            // go afterwards, which also returns the piece's buffer.
            GVariant* arguments =
                g_variant_ref_sink(emit_arguments(event, std::string_view(*owned).substr(start, end - start), more));
            webkit_web_view_call_async_javascript_function(m_view, kDeliver.data(),
                                                           static_cast<gssize>(kDeliver.size()), arguments, nullptr,
                                                           nullptr, nullptr, nullptr, nullptr);
            g_variant_unref(arguments);
            start = end;
        } while (start < owned->size());
    });
}

// Benchmarks pass a file descriptor in ZANTRO_STARTUP_PROBE_FD; the moment the
// page can first run a script, the shell writes the monotonic time (in
// microseconds) to it once and closes it. Without the variable nothing is
// installed.
void install_startup_probe(WebKitUserContentManager* content) {
    const char* fd_text = std::getenv("ZANTRO_STARTUP_PROBE_FD");
    if (!fd_text) return;
    const int fd = std::atoi(fd_text);
    if (fd <= 2) return;
    WebKitUserScript* probe = webkit_user_script_new(
        "window.webkit.messageHandlers.zantroStartupProbe.postMessage(0);", WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, probe);
    webkit_user_script_unref(probe);
    g_signal_connect(content, "script-message-received::zantroStartupProbe",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue*, gpointer data) {
                         int* target = static_cast<int*>(data);
                         if (*target < 0) return;
                         const std::string line = std::to_string(g_get_monotonic_time()) + "\n";
                         [[maybe_unused]] auto written = ::write(*target, line.data(), line.size());
                         ::close(*target);
                         *target = -1;
                     }),
                     new int(fd));
    webkit_user_content_manager_register_script_message_handler(content, "zantroStartupProbe");
}

// Automation only: a channel that answers on the main thread at once, with no
// key, no IPC thread and no envelope; benchmarks hold our bridge against it.
void install_bare_channel(WebKitUserContentManager* content) {
    g_signal_connect(content, "script-message-with-reply-received::zantroBare",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer) -> gboolean {
                         const auto size = static_cast<std::size_t>(jsc_value_to_double(value));
                         std::string text(size, 'x');
                         JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), text.c_str());
                         webkit_script_message_reply_return_value(reply, answer);
                         g_object_unref(answer);
                         return TRUE;
                     }),
                     nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "zantroBare", nullptr);
}

bool is_app_address(std::string_view uri) {
    return uri == kAppOrigin || uri.rfind("app://localhost/", 0) == 0;
}

gboolean Shell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // A link the page opens in a new window (a collection's homepage)
        // goes to the user's browser and never loads in the app's window.
        // The opener repeats its own address checks.
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const std::string_view target = uri ? uri : "";
        if (target.rfind("https://", 0) == 0 || target.rfind("http://", 0) == 0) {
            if (Status opened = platform::open_with_desktop_opener(target); !opened) {
                g_warning("could not open a link in the browser: %s", std::string(opened.error()).c_str());
            }
        }
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        // The top frame shows the app and nothing else. Navigation actions do
        // not say which frame they load, responses do: a blob: or data:
        // document the page made may fill one of its frames, never the window.
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
        const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
        if (uri && is_app_address(uri)) return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string_view target = uri ? uri : "";
    // The page and its own frames stay inside the app; frames the page builds
    // itself (srcdoc, blob: and data: documents) carry no bridge and no key.
    // A sandboxed frame's blob: addresses carry its opaque origin, "null";
    // plug-in frames offer their exports that way, and like data: documents
    // such a blob can never fill the top frame (the response check below).
    // about:blank loads as an empty document without a response to check, so
    // it is refused for every frame: a child frame keeps the empty document
    // it starts with, which is the same thing, and the top frame stays.
    const bool inside = is_app_address(target) || target == "about:srcdoc" ||
                        target.rfind("blob:app://localhost/", 0) == 0 || target.rfind("blob:null/", 0) == 0 ||
                        target.rfind("data:", 0) == 0;
    if (inside) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void Shell::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    // Main frame only. An about:srcdoc document shows without any policy
    // decision that names its frame; should the top frame ever commit to
    // something outside the app, the app's start page replaces it at once.
    // That document carries no bridge, so it never held the key.
    if (event != WEBKIT_LOAD_COMMITTED) return;
    // A new document never finishes the calls of the one it replaced.
    static_cast<Shell*>(self)->m_calls.clear();
    const char* uri = webkit_web_view_get_uri(view);
    if (uri && is_app_address(uri)) return;
    webkit_web_view_load_uri(view, static_cast<Shell*>(self)->m_start_uri.c_str());
}

// The page and plug-in frames offer files (exports, archives) as downloads.
// Each one asks the user where to save it in the native save dialog; the
// suggested name is the page's, so only its last path part is offered. A
// cancelled dialog cancels the download, and nothing downloaded is opened.
void Shell::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
    g_signal_connect(
        download, "decide-destination",
        G_CALLBACK(+[](WebKitDownload* pending, gchar* suggested, Shell* shell) -> gboolean {
            DialogOptions options;
            options.title = "Save";
            gchar* base = g_path_get_basename(suggested && *suggested ? suggested : "download");
            options.default_path = base;
            g_free(base);
            g_object_ref(pending);
            show_dialog(GTK_WINDOW(shell->m_window), "save", options, shell->m_options.automation,
                        [pending](nlohmann::json answer) {
                            const bool chosen = answer.is_string() && g_path_is_absolute(answer.get_ref<const std::string&>().c_str());
                            gchar* uri = chosen ? g_filename_to_uri(answer.get_ref<const std::string&>().c_str(), nullptr, nullptr) : nullptr;
                            if (uri) {
                                // The dialog already asked before replacing a file.
                                webkit_download_set_allow_overwrite(pending, TRUE);
                                webkit_download_set_destination(pending, uri);
                                g_free(uri);
                            } else {
                                webkit_download_cancel(pending);
                            }
                            g_object_unref(pending);
                        });
            return TRUE;
        }),
        self);
}

gboolean Shell::on_delete_event(GtkWidget*, GdkEvent*, gpointer self) {
    auto* shell = static_cast<Shell*>(self);
    // While the page listens for close requests it decides: it cancels, or it
    // destroys the window itself once its work is saved.
    if (shell->m_plugins->page_listens(kCloseRequestedEvent)) {
        shell->emit(kCloseRequestedEvent, nlohmann::json::object());
        return TRUE;
    }
    return FALSE;
}

void Shell::build_view(WebKitWebContext* context, WebKitUserContentManager* content) {
    m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                          content, "is-controlled-by-automation",
                                          m_options.automation ? TRUE : FALSE, nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(m_view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect_swapped(m_view, "close", G_CALLBACK(+[](Shell* shell) {
                                 if (shell->m_window) gtk_widget_destroy(shell->m_window);
                             }),
                             this);
    // Files dropped onto the view are not opened.
    gtk_drag_dest_unset(GTK_WIDGET(m_view));
}

Result<int> Shell::run() {
    if (!gtk_init_check(nullptr, nullptr)) return make_error("cannot open a display");
    if (sodium_init() < 0) return make_error("cannot initialise the random source");
    // The page's first files are decompressed while the window is made and the web process starts.
    m_read_ahead = std::make_unique<PageReadAhead>(
        "/" + m_options.context->config.window.url,
        m_options.automation ? AutomationAssets::Served : AutomationAssets::Withheld);

    auto data_folder = m_options.app->app_data_folder();
    if (!data_folder) return make_error("cannot resolve the application data folder: " + data_folder.error());
    const std::string data_path = data_folder->string();
    g_mkdir_with_parents(data_path.c_str(), 0700);

    // WebKit keeps localStorage, IndexedDB and its caches directly in the
    // application data folder, so they persist across runs.
    WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
        "base-data-directory", data_path.c_str(), "base-cache-directory", data_path.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);
    g_object_unref(data_manager);
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(context, "app", serve_asset, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), this);

    if (m_options.automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started",
                         G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, Shell* shell) {
                             WebKitApplicationInfo* info = webkit_application_info_new();
                             webkit_application_info_set_name(info, shell->m_options.context->config.product_name.c_str());
                             webkit_application_info_set_version(info, 1, 3, 2);
                             webkit_automation_session_set_application_info(session, info);
                             webkit_application_info_unref(info);
                             g_signal_connect(session, "create-web-view",
                                              G_CALLBACK(+[](WebKitAutomationSession*, Shell* s) -> WebKitWebView* {
                                                  return s->m_view;
                                              }),
                                              shell);
                         }),
                         this);
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    const char* allow_list[] = {"app://localhost/*", nullptr};
    // The engine does not tell a message handler which frame posted. The
    // handler lives in the bridge's own world, which only the top frame of the
    // app has, so only that frame's channel half can reach it.
    WebKitUserScript* channel = webkit_user_script_new_for_world(
        bridge_channel_source(m_key).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, allow_list, nullptr);
    webkit_user_content_manager_add_script(content, channel);
    webkit_user_script_unref(channel);
    WebKitUserScript* bridge = webkit_user_script_new(zantro_bridge_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(content, bridge);
    webkit_user_script_unref(bridge);
    g_signal_connect(content, "script-message-with-reply-received::zantro", G_CALLBACK(on_script_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "zantro", kBridgeWorld);
    install_startup_probe(content);
    if (m_options.automation) install_bare_channel(content);

    m_plugins = std::make_unique<PluginHost>(
        *m_options.context, m_options.automation, m_options.program_folder,
        PluginHostHooks{
            .emit = [this](std::string_view event, const nlohmann::json& payload) { emit(event, payload); },
            .destroy_window = [this] {
                if (m_window) gtk_widget_destroy(m_window);
            },
            .window = [this] { return m_window ? GTK_WINDOW(m_window) : nullptr; },
        });

    const config::WindowConfig& window_config = m_options.context->config.window;
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(m_window), window_config.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(m_window), window_config.width, window_config.height);
    GdkGeometry hints{};
    hints.min_width = window_config.min_width;
    hints.min_height = window_config.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(m_window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(GTK_WINDOW(m_window), window_config.resizable);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(on_delete_event), this);
    g_signal_connect_swapped(m_window, "destroy", G_CALLBACK(+[](Shell* shell) {
                                 shell->m_view = nullptr;
                                 shell->m_window = nullptr;
                                 gtk_main_quit();
                             }),
                             this);

    build_view(context, content);
    g_object_unref(content);
    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
    m_start_uri = std::string(kAppOrigin) + "/" + window_config.url;
    webkit_web_view_load_uri(m_view, m_start_uri.c_str());
    gtk_widget_show_all(m_window);

    g_shell.store(this);
    gtk_main();
    g_shell.store(nullptr);
    g_object_unref(context);
    return 0;
}

}  // namespace

Result<int> run_shell(const ShellOptions& options) {
    static Shell* shell = new Shell(options);  // lives as long as the process
    return shell->run();
}

void emit_event(std::string_view event, const nlohmann::json& payload) {
    if (Shell* shell = g_shell.load()) shell->emit(event, payload);
}

void emit_event_json(std::string_view event, std::string json_text) {
    if (Shell* shell = g_shell.load()) shell->emit_json(event, std::move(json_text));
}

}  // namespace zantro::shell

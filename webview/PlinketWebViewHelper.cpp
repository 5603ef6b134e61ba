/*  The process that shows the plug-in window's page: a WebKitGTK 4.1 view in
    a GtkPlug, embedded by the plug-in's window.

    It holds no files and decides nothing: every page request, navigation,
    new-window request and page message goes over descriptor 3 to the process
    that started it, which answers. It ends as soon as that channel closes.
*/

#include "webview/WebViewFrames.h"
#include "webview/WebViewScriptLimits.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <glib-unix.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

using plinket::webview::Frame;
using plinket::webview::FrameType;

namespace
{
constexpr int channel = 3;

// Set by a developer who wants the web inspector; never by the product.
const char* const inspectorVariable = "PLINKET_WEBVIEW_INSPECTOR";

// The component refuses a longer page message unread: the helper passes on
// none longer either.
using plinket::webview::maxScriptMessageBytes;

struct Helper
{
    plinket::webview::FrameReader reader;
    GtkWidget* plug = nullptr;
    WebKitWebView* view = nullptr;
    std::uint32_t nextRequest = 1;
    std::map<std::uint32_t, WebKitURISchemeRequest*> resourceRequests;
    std::map<std::uint32_t, WebKitPolicyDecision*> navigationDecisions;
    bool developer = false;
};

Helper helper;

void onWebProcessGone (WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);

[[noreturn]] void leave (int status)
{
    // Nothing to save. The page's process is ended here, not left to notice
    // the closed connection by itself: a page busy in a script, or a loaded
    // machine, keeps it past WebKit's own watchdog, which then aborts it ten
    // seconds later as a crash.
    if (helper.view != nullptr)
    {
        g_signal_handlers_disconnect_by_func (helper.view, (gpointer) onWebProcessGone, nullptr);
        webkit_web_view_terminate_web_process (helper.view);
    }

    _exit (status);
}

void sendToParent (Frame frame)
{
    if (! plinket::webview::writeAll (channel, plinket::webview::encodeFrame (frame)))
        leave (0);
}

std::uint32_t remember (std::map<std::uint32_t, WebKitURISchemeRequest*>& map, WebKitURISchemeRequest* request)
{
    auto id = helper.nextRequest++;
    map[id] = WEBKIT_URI_SCHEME_REQUEST (g_object_ref (request));
    return id;
}

//==============================================================================
void onSchemeRequest (WebKitURISchemeRequest* request, gpointer)
{
    auto id = remember (helper.resourceRequests, request);
    sendToParent ({ FrameType::resourceRequest, { std::to_string (id), webkit_uri_scheme_request_get_uri (request) } });
}

void answerResource (const Frame& frame)
{
    auto& f = frame.fields;
    auto id = f.size() == 4 ? plinket::webview::parseNumber (f[0]) : std::nullopt;
    auto status = f.size() == 4 ? plinket::webview::parseNumber (f[1]) : std::nullopt;

    if (! id || ! status || (*status != 200 && *status != 404))
        return;

    auto found = helper.resourceRequests.find (*id);

    if (found == helper.resourceRequests.end())
        return;

    auto* request = found->second;
    helper.resourceRequests.erase (found);

    auto* bytes = g_bytes_new (f[3].data(), f[3].size());
    auto* stream = g_memory_input_stream_new_from_bytes (bytes);
    auto* response = webkit_uri_scheme_response_new (stream, (gint64) f[3].size());
    webkit_uri_scheme_response_set_status (response, *status, *status == 200 ? "OK" : "Not Found");
    webkit_uri_scheme_response_set_content_type (response, f[2].c_str());

    // The page's own fetch() sees only headers, not the content type above.
    auto* headers = soup_message_headers_new (SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append (headers, "Content-Type", f[2].c_str());
    soup_message_headers_append (headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers (response, headers);
    webkit_uri_scheme_request_finish_with_response (request, response);

    g_object_unref (response);
    g_object_unref (stream);
    g_bytes_unref (bytes);
    g_object_unref (request);
}

//==============================================================================
gboolean onDecidePolicy (WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
    {
        // A response the view cannot show would become a download: never.
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION (decision);

        if (webkit_response_policy_decision_is_mime_type_supported (response))
            webkit_policy_decision_use (decision);
        else
            webkit_policy_decision_ignore (decision);

        return TRUE;
    }

    auto* action = webkit_navigation_policy_decision_get_navigation_action (WEBKIT_NAVIGATION_POLICY_DECISION (decision));
    auto* uri = webkit_uri_request_get_uri (webkit_navigation_action_get_request (action));
    auto id = helper.nextRequest++;

    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    {
        // No second window, whatever the answer.
        webkit_policy_decision_ignore (decision);
        sendToParent ({ FrameType::newWindowRequest, { std::to_string (id), uri != nullptr ? uri : "" } });
        return TRUE;
    }

    helper.navigationDecisions[id] = WEBKIT_POLICY_DECISION (g_object_ref (decision));
    sendToParent ({ FrameType::navigationRequest, { std::to_string (id), uri != nullptr ? uri : "" } });
    return TRUE;
}

void answerPolicy (const Frame& frame)
{
    auto& f = frame.fields;
    auto id = f.size() == 2 ? plinket::webview::parseNumber (f[0]) : std::nullopt;

    if (! id)
        return;

    auto found = helper.navigationDecisions.find (*id);

    if (found == helper.navigationDecisions.end())
        return;

    auto* decision = found->second;
    helper.navigationDecisions.erase (found);

    if (f[1] == "1")
        webkit_policy_decision_use (decision);
    else
        webkit_policy_decision_ignore (decision);

    g_object_unref (decision);
}

/** The string's length in UTF-16 units, read without converting the string
    (which for a long one costs a copy of up to three bytes a unit); 0 when it
    cannot be read. */
double utf16Length (JSCValue* string)
{
    auto* context = jsc_value_get_context (string);
    auto* lengthOf = jsc_context_evaluate (context, "(text) => text.length", -1);
    auto* length = jsc_value_is_function (lengthOf) ? jsc_value_function_call (lengthOf, JSC_TYPE_VALUE, string, G_TYPE_NONE) : nullptr;
    const auto units = length != nullptr && jsc_value_is_number (length) ? jsc_value_to_double (length) : 0.0;

    if (length != nullptr)
        g_object_unref (length);

    g_object_unref (lengthOf);
    return units;
}

void onScriptMessage (WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer)
{
    auto* value = webkit_javascript_result_get_js_value (result);

    if (! jsc_value_is_string (value))
        return;

    // Refused here, a message too long for the component never crosses the
    // channel, where megabytes of it would first cost the host's GUI thread
    // time and memory to read. Its text stays out of the log.
    const auto refuse = [] (const char* size)
    {
        std::fprintf (stderr, "plinket-webview-helper: dropped a page message of %s (at most %zu bytes are passed on)\n",
                      size, maxScriptMessageBytes);
    };

    // Every UTF-16 unit of the text is at least one byte of UTF-8: a text
    // with more units is too long without the cost of converting it.
    if (const auto units = utf16Length (value); units > (double) maxScriptMessageBytes)
        return refuse ((std::to_string ((long long) units) + " UTF-16 units").c_str());

    auto* text = jsc_value_to_string (value);
    const auto size = std::strlen (text);

    if (size > maxScriptMessageBytes)
        refuse ((std::to_string (size) + " bytes").c_str());
    else
        sendToParent ({ FrameType::scriptMessage, { std::string (text, size) } });

    g_free (text);
}

void onLoadChanged (WebKitWebView* view, WebKitLoadEvent event, gpointer)
{
    if (event == WEBKIT_LOAD_FINISHED)
    {
        auto* uri = webkit_web_view_get_uri (view);
        sendToParent ({ FrameType::pageLoaded, { uri != nullptr ? uri : "" } });
    }
}

// Hinted glyph advances are whole CSS pixels. Where one CSS pixel covers two
// or more device pixels, the page's small text is laid out at a few CSS
// pixels, and that rounding eats its word spaces and letter spacing; hinting
// brings nothing there either, so it is off. On a screen of one device pixel
// per CSS pixel the desktop's own choice holds.
void matchHintingToScale (int scale)
{
    auto* settings = gtk_settings_get_default();

    if (settings == nullptr)
        return;

    if (scale >= 2)
        g_object_set (settings, "gtk-xft-hinting", 0, nullptr);
    else
        gtk_settings_reset_property (settings, "gtk-xft-hinting");
}

// GTK lays the page out in its own logical pixels (GDK_SCALE and the desktop's
// scale decide how many device pixels each one covers); the parent converts.
void reportScale (GtkWidget* widget)
{
    const auto scale = gtk_widget_get_scale_factor (widget);
    matchHintingToScale (scale);
    sendToParent ({ FrameType::pageScale, { std::to_string (scale) } });
}

void onScaleChanged (GtkWidget* widget, GParamSpec*, gpointer)
{
    reportScale (widget);
}

void onWebProcessGone (WebKitWebView*, WebKitWebProcessTerminationReason, gpointer)
{
    sendToParent ({ FrameType::pageGone, {} });
}

// Script-opened windows (window.open) come here without a policy decision.
GtkWidget* onCreate (WebKitWebView*, WebKitNavigationAction* action, gpointer)
{
    auto* uri = webkit_uri_request_get_uri (webkit_navigation_action_get_request (action));
    sendToParent ({ FrameType::newWindowRequest, { std::to_string (helper.nextRequest++), uri != nullptr ? uri : "" } });
    return nullptr;
}

// The plug asks its embedder for the keyboard only when it believes it lost
// it, and it never hears when a host, a window manager or the editor's own
// window takes the X focus back on a click of theirs. A press in the page
// while the focus is elsewhere therefore asks again, or the field clicked next
// would show a caret that no key reaches.
gboolean onButtonPress (GtkWidget*, GdkEventButton* press, gpointer)
{
    auto* plugWindow = gtk_widget_get_window (helper.plug);
    auto* socketWindow = gtk_plug_get_socket_window (GTK_PLUG (helper.plug));

    if (plugWindow == nullptr || socketWindow == nullptr)
        return FALSE;

    auto* gdkDisplay = gdk_window_get_display (plugWindow);
    auto* display = GDK_WINDOW_XDISPLAY (plugWindow);
    ::Window focus = 0;
    int revertTo = 0;
    XGetInputFocus (display, &focus, &revertTo);

    if (focus == GDK_WINDOW_XID (plugWindow))
        return FALSE;

    constexpr long requestFocus = 3;
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = GDK_WINDOW_XID (socketWindow);
    event.xclient.message_type = gdk_x11_get_xatom_by_name_for_display (gdkDisplay, "_XEMBED");
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) press->time;
    event.xclient.data.l[1] = requestFocus;

    // The embedder's window may be gone already: that error is ours to drop.
    gdk_x11_display_error_trap_push (gdkDisplay);
    XSendEvent (display, event.xclient.window, False, NoEventMask, &event);
    gdk_x11_display_error_trap_pop_ignored (gdkDisplay);
    return FALSE;
}

gboolean onContextMenu (WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer)
{
    return helper.developer ? FALSE : TRUE;
}

void onDownload (WebKitWebContext*, WebKitDownload* download, gpointer)
{
    webkit_download_cancel (download);
}

//==============================================================================
void startView (const Frame& frame)
{
    auto& f = frame.fields;

    if (helper.view != nullptr || f.size() != 3 || f[0].empty())
        return;

    auto* context = webkit_web_context_new_ephemeral();
    webkit_web_context_set_cache_model (context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme (context, f[0].c_str(), onSchemeRequest, nullptr, nullptr);
    g_signal_connect (context, "download-started", G_CALLBACK (onDownload), nullptr);

    auto* security = webkit_web_context_get_security_manager (context);
    webkit_security_manager_register_uri_scheme_as_secure (security, f[0].c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled (security, f[0].c_str());

    auto* content = webkit_user_content_manager_new();

    if (! f[1].empty())
    {
        auto* script = webkit_user_script_new (f[1].c_str(),
                                               WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                               nullptr, nullptr);
        webkit_user_content_manager_add_script (content, script);
        webkit_user_script_unref (script);

        g_signal_connect (content, "script-message-received::__plinket__", G_CALLBACK (onScriptMessage), nullptr);
        webkit_user_content_manager_register_script_message_handler (content, "__plinket__");
    }

    auto* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy (settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_developer_extras (settings, helper.developer);
    // Every window request reaches the parent, which refuses it.
    webkit_settings_set_javascript_can_open_windows_automatically (settings, TRUE);
    webkit_settings_set_allow_file_access_from_file_urls (settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls (settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures (settings, FALSE);
    webkit_settings_set_enable_page_cache (settings, FALSE);

    helper.view = WEBKIT_WEB_VIEW (g_object_new (WEBKIT_TYPE_WEB_VIEW,
                                                 "web-context", context,
                                                 "user-content-manager", content,
                                                 "settings", settings,
                                                 nullptr));
    g_object_unref (settings);
    g_object_unref (content);
    g_object_unref (context);

    GdkRGBA background { 0.08, 0.08, 0.08, 1.0 };

    if (f[2].size() == 8)
    {
        auto channelOf = [&f] (int index) { return (double) std::strtoul (f[2].substr ((size_t) index * 2, 2).c_str(), nullptr, 16) / 255.0; };
        background = { channelOf (1), channelOf (2), channelOf (3), 1.0 };
    }

    webkit_web_view_set_background_color (helper.view, &background);

    g_signal_connect (helper.view, "decide-policy", G_CALLBACK (onDecidePolicy), nullptr);
    g_signal_connect (helper.view, "load-changed", G_CALLBACK (onLoadChanged), nullptr);
    g_signal_connect (helper.view, "web-process-terminated", G_CALLBACK (onWebProcessGone), nullptr);
    g_signal_connect (helper.view, "context-menu", G_CALLBACK (onContextMenu), nullptr);
    g_signal_connect (helper.view, "create", G_CALLBACK (onCreate), nullptr);
    g_signal_connect (helper.view, "button-press-event", G_CALLBACK (onButtonPress), nullptr);

    helper.plug = gtk_plug_new (0);
    gtk_container_add (GTK_CONTAINER (helper.plug), GTK_WIDGET (helper.view));
    gtk_widget_show_all (helper.plug);

    sendToParent ({ FrameType::ready, { std::to_string ((unsigned long) gtk_plug_get_id (GTK_PLUG (helper.plug))) } });
    reportScale (GTK_WIDGET (helper.view));
    g_signal_connect (helper.view, "notify::scale-factor", G_CALLBACK (onScaleChanged), nullptr);
}

void handle (const Frame& frame)
{
    if (frame.type == FrameType::start)
        return startView (frame);

    // Everything else needs the view that the first frame creates.
    if (helper.view == nullptr)
        return;

    switch (frame.type)
    {
        case FrameType::navigate:
            if (frame.fields.size() == 1)
                webkit_web_view_load_uri (helper.view, frame.fields[0].c_str());
            break;

        case FrameType::runScript:
            if (frame.fields.size() == 1)
                webkit_web_view_evaluate_javascript (helper.view, frame.fields[0].data(), (gssize) frame.fields[0].size(),
                                                     nullptr, nullptr, nullptr, nullptr, nullptr);
            break;

        case FrameType::resourceResponse:
            answerResource (frame);
            break;

        case FrameType::policyAnswer:
            answerPolicy (frame);
            break;

        default:
            break;
    }
}

gboolean onChannel (gint fd, GIOCondition, gpointer)
{
    char buffer[65536];

    for (;;)
    {
        auto n = ::recv (fd, buffer, sizeof (buffer), MSG_DONTWAIT);

        if (n > 0)
        {
            helper.reader.append (buffer, (size_t) n);
            continue;
        }

        if (n < 0 && errno == EINTR)
            continue;

        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;

        leave (0);
    }

    while (auto frame = helper.reader.next())
        handle (*frame);

    if (helper.reader.isBroken())
        leave (2);

    return G_SOURCE_CONTINUE;
}

void prepareEnvironment()
{
    // No accessibility bus, no session bus autolaunch, no settings daemon:
    // nothing the helper starts may outlive it.
    setenv ("NO_AT_BRIDGE", "1", 1);
    setenv ("GTK_A11Y", "none", 1);
    setenv ("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    setenv ("GSETTINGS_BACKEND", "memory", 1);

    helper.developer = getenv (inspectorVariable) != nullptr;

    if (! helper.developer)
    {
        unsetenv ("WEBKIT_INSPECTOR_SERVER");
        unsetenv ("WEBKIT_INSPECTOR_HTTP_SERVER");
    }
}
} // namespace

int main (int argc, char** argv)
{
    // Only the process that started us, through the descriptor it handed
    // over, may talk to this helper.
    int socketType = 0;
    socklen_t length = sizeof (socketType);

    if (getsockopt (channel, SOL_SOCKET, SO_TYPE, &socketType, &length) != 0 || socketType != SOCK_STREAM)
        return 64;

    // WebKit's own processes must not inherit the channel: while they held
    // it, the component would not see it close when this helper dies.
    if (fcntl (channel, F_SETFD, FD_CLOEXEC) != 0)
        return 71;

    prepareEnvironment();
    gdk_set_allowed_backends ("x11");

    if (! gtk_init_check (&argc, &argv))
        return 69;

    g_unix_fd_add (channel, (GIOCondition) (G_IO_IN | G_IO_HUP | G_IO_ERR), onChannel, nullptr);
    gtk_main();
    return 0;
}

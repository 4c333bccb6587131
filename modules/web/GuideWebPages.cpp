// Loaded by the engine into its web processes: while the application shares
// its session cookie with the configured server's pages, no page request
// goes to the same host on another port. A cookie goes by host alone, so
// without this another program listening on that host would receive it.

#include <webkit2/webkit-web-extension.h>

#include <string>

namespace {

// What the engine last told: the configured host and port, and whether a
// cookie is shared with them. The web process's main thread only.
std::string g_host;
int g_port = -1;
bool g_armed = false;

void take(GVariant* guard) {
    if (!guard || !g_variant_is_of_type(guard, G_VARIANT_TYPE("(sib)"))) return;
    const char* host = nullptr;
    gint32 port = -1;
    gboolean armed = FALSE;
    g_variant_get(guard, "(&sib)", &host, &port, &armed);
    g_host = host ? host : "";
    g_port = port;
    g_armed = armed && !g_host.empty() && port > 0;
}

int defaultPort(const char* scheme) {
    return scheme && (g_ascii_strcasecmp(scheme, "https") == 0 || g_ascii_strcasecmp(scheme, "wss") == 0) ? 443 : 80;
}

// True stops the request (a redirect's next one included).
gboolean onSendRequest(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
    if (!g_armed) return FALSE;
    const char* address = webkit_uri_request_get_uri(request);
    GUri* uri = address ? g_uri_parse(address, G_URI_FLAGS_NONE, nullptr) : nullptr;
    if (!uri) return FALSE;
    bool stop = false;
    const char* host = g_uri_get_host(uri);
    if (host && g_ascii_strcasecmp(host, g_host.c_str()) == 0) {
        const int port = g_uri_get_port(uri) > 0 ? g_uri_get_port(uri) : defaultPort(g_uri_get_scheme(uri));
        stop = port != g_port;
    }
    g_uri_unref(uri);
    return stop;
}

gboolean onMessage(WebKitWebExtension*, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), "guideweb.guard") != 0) return FALSE;
    take(webkit_user_message_get_parameters(message));
    return TRUE;
}

void onPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "send-request", G_CALLBACK(onSendRequest), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* guard) {
    take(const_cast<GVariant*>(guard));
    g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
    g_signal_connect(extension, "user-message-received", G_CALLBACK(onMessage), nullptr);
}

// The floor of the web page benchmarks: a bare WebKitGTK program with the
// engine set-up the program's engine module uses (ephemeral context, the
// document-viewer cache model, the same page settings, pages related to one
// seed view so they share a web process, each page in its own offscreen
// window) and nothing else. For each address read from standard input it
// makes a page, loads it, takes the visible snapshot once the load finishes,
// reads the snapshot's rows, drops the page and writes "ok" (or "error ...")
// on standard output. The environment (display and engine variables) comes
// from the process that starts it.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

WebKitWebView* g_seed = nullptr;
int g_width = 320;
int g_height = 504;

struct Page {
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    bool done = false;
};

void answer(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void finishPage(Page* page, const std::string& line) {
    if (page->done) return;
    page->done = true;
    gtk_widget_destroy(page->window);
    delete page;
    answer(line);
}

gboolean onDecide(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // What the engine does not load itself (the pages' bridge calls) is refused.
    if (uri && (std::strncmp(uri, "http:", 5) == 0 || std::strncmp(uri, "https:", 6) == 0 ||
                std::strncmp(uri, "about:", 6) == 0 || std::strncmp(uri, "data:", 5) == 0))
        webkit_policy_decision_use(decision);
    else
        webkit_policy_decision_ignore(decision);
    return TRUE;
}

void onSnapshot(GObject* obj, GAsyncResult* res, gpointer data) {
    auto* page = static_cast<Page*>(data);
    GError* err = nullptr;
    cairo_surface_t* s = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(obj), res, &err);
    if (!s) {
        finishPage(page, std::string("error ") + (err && err->message ? err->message : "no snapshot"));
        if (err) g_error_free(err);
        return;
    }
    // The rows are read, as a program showing them would.
    cairo_surface_flush(s);
    volatile unsigned sum = 0;
    if (cairo_surface_get_type(s) == CAIRO_SURFACE_TYPE_IMAGE) {
        const unsigned char* px = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s), h = cairo_image_surface_get_height(s);
        if (px)
            for (int y = 0; y < h; y += 16) sum = sum + px[size_t(y) * size_t(stride)];
    }
    cairo_surface_destroy(s);
    finishPage(page, "ok");
}

void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                 onSnapshot, data);
}

gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
    auto* page = static_cast<Page*>(data);
    // A refused bridge call ends that navigation only; the page goes on.
    if (error && g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
        return FALSE;
    finishPage(page, std::string("error ") + (error && error->message ? error->message : "load failed"));
    return FALSE;
}

void openPage(const std::string& url) {
    auto* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_webgl(settings, FALSE);
    webkit_settings_set_enable_page_cache(settings, FALSE);
    auto* page = new Page;
    page->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", g_seed, "settings", settings, nullptr));
    g_object_unref(settings);
    page->window = gtk_offscreen_window_new();
    gtk_window_set_default_size(GTK_WINDOW(page->window), g_width, g_height);
    gtk_widget_set_size_request(GTK_WIDGET(page->view), g_width, g_height);
    gtk_container_add(GTK_CONTAINER(page->window), GTK_WIDGET(page->view));
    g_signal_connect(page->view, "decide-policy", G_CALLBACK(onDecide), page);
    g_signal_connect(page->view, "load-changed", G_CALLBACK(onLoadChanged), page);
    g_signal_connect(page->view, "load-failed", G_CALLBACK(onLoadFailed), page);
    gtk_widget_show_all(page->window);
    webkit_web_view_load_uri(page->view, url.c_str());
}

gboolean onInput(GIOChannel* channel, GIOCondition, gpointer loop) {
    gchar* line = nullptr;
    gsize length = 0;
    if (g_io_channel_read_line(channel, &line, &length, nullptr, nullptr) != G_IO_STATUS_NORMAL || !line) {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
    }
    std::string url(line);
    g_free(line);
    while (!url.empty() && (url.back() == '\n' || url.back() == '\r')) url.pop_back();
    if (!url.empty()) openPage(url);
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3) {
        g_width = std::atoi(argv[1]);
        g_height = std::atoi(argv[2]);
    }
    if (!gtk_init_check(nullptr, nullptr)) {
        answer("error no display");
        return 1;
    }
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    g_seed = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    g_object_ref_sink(g_seed);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    GIOChannel* in = g_io_channel_unix_new(0);
    g_io_add_watch(in, GIOCondition(G_IO_IN | G_IO_HUP), onInput, loop);
    answer("ready");
    g_main_loop_run(loop);
    return 0;
}

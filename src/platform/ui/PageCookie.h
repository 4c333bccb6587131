#pragma once
// The cookie the application shares with one server's pages, as a phone's
// web view shares the application's cookies: pages of that host and port
// send it (with the browser engine or without), and so do the picture
// loader's requests there; no others do, and the engine keeps it in memory
// only.

#include <functional>
#include <string>

namespace plat {

struct PageCookie {
    std::string server;     // "http://host[:port]"
    std::string setCookie;  // the server's "Set-Cookie" as the application keeps it; empty: none
    bool operator==(const PageCookie&) const = default;
};

// Where it comes from: asked before every load and every navigation a page
// makes, so what pages send follows the application's session. Main thread.
void setPageCookieSource(std::function<PageCookie()> source);
// The application's session changed (a log-in, a log-out): pages send the
// new one from their next request on. Main thread.
void pageCookieChanged();
// The "name=value" a page's request to `url` carries; "" when it goes elsewhere.
std::string pageCookieFor(const std::string& url);

}  // namespace plat

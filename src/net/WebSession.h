#pragma once
// What server pages learn of the session: the session text a page asks for
// (who is signed in and when, with a digest over both and a salt shared with
// the server), and the server's session cookie, which the web views send to
// the configured server's pages as the request kit sends it to its paths.

#include <string>

namespace net {

// {"md5", "random", "time", "uid" (only when signed in), "isJFLogin": "true"}
// as compact JSON; new at every call.
std::string UserIDTime();

// The web views send the session cookie the request kit keeps to the
// configured server ("baseUrl") and nowhere else, whatever it is at each
// page's load. Once at launch.
void sharePagesSession();
// The kept session cookie changed (a log-in, a silent re-login, a log-out).
void pagesSessionChanged();

}  // namespace net

#pragma once
// The session text a server page asks for: who is signed in and when, with a
// digest over both and a salt shared with the server.

#include <string>

namespace net {

// {"md5", "random", "time", "uid" (only when signed in), "isJFLogin": "true"}
// as compact JSON; new at every call.
std::string UserIDTime();

}  // namespace net

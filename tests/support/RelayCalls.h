#pragma once
// A raw call to the sample world's messaging relay, as a client that is not
// the program would make it: JSON in, the session's token as a bearer. It
// waits as long as a loaded machine may need for the answer, a poll's own
// time (25 s at most) included.

#include <string>

#include "platform/http/HttpClient.h"
#include "support/Waits.h"

namespace testsupport {

inline plat::HttpResponse relayCall(const std::string& base, const std::string& path, const std::string& token,
                                    const std::string& body, const std::string& method = "POST", double timeout = kServerWait) {
    plat::HttpRequest r;
    r.method = method;
    r.url = base + path;
    r.headers = {{"Content-Type", "application/json"}};
    if (!token.empty()) r.headers.emplace_back("Authorization", "Bearer " + token);
    r.body = body;
    r.timeoutSeconds = timeout;
    return plat::HttpClient::sendSync(r);
}

}  // namespace testsupport

#pragma once
// The server address the program is pointed at ("baseUrl"): host[:port], as
// the request kit puts it after "http://".

#include <optional>
#include <string>
#include <string_view>

namespace net {

struct ServerAddress {
    std::string hostPort;  // what goes into "baseUrl"; empty when refused
    std::string error;     // why it was refused, for a person to read
};

// Takes "host", "host:port" and the same after "http://" (with an optional
// trailing "/"); refuses anything else (empty, "host:", another scheme, a
// path, a port outside 1-65535) with a reason.
ServerAddress checkServerAddress(std::string_view given);

}  // namespace net

#pragma once
// A line written with no account to write it as is refused, and the chat's
// automatic log-in reported failed. That report names the line under this
// key of its info, so an application that holds no signed-in person still
// asks for one rather than let the line vanish unseen.

namespace plat {

inline constexpr const char* kRefusedMessageKey = "refusedMessage";

}  // namespace plat

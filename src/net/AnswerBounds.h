#pragma once
// The most the request kit takes of one answer, by path. An answer past its
// bound is refused whole (never cached) and its failure handler gets
// kMsgAnswerTooLarge: the network did its part, the answer was too large.

#include <cstddef>
#include <string_view>

namespace net {

// Pages and records stay far below it.
inline constexpr size_t kMaxAnswerBytes = size_t(4) << 20;

// The chat-history export: every line the messaging service keeps of the
// account, in one answer. Its bound holds the largest history one person's
// talk leaves there at the longest line the chat writes (kHistoryAnswerLines
// of kHistoryLineBytes), with room to spare.
inline constexpr const char* kHistoryPath = "/hx/hisMessage";
inline constexpr size_t kHistoryAnswerLines = 11000;
inline constexpr size_t kHistoryLineBytes = 5000;
inline constexpr size_t kMaxHistoryAnswerBytes = size_t(64) << 20;
static_assert(kHistoryAnswerLines * kHistoryLineBytes < kMaxHistoryAnswerBytes);

inline constexpr const char* kMsgAnswerTooLarge = "服务器返回的数据过大，无法接收";

// The bound of a request path (its query and trailing "/" aside).
inline size_t maxAnswerBytes(std::string_view path) {
    path = path.substr(0, path.find('?'));
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path == kHistoryPath ? kMaxHistoryAnswerBytes : kMaxAnswerBytes;
}

}  // namespace net

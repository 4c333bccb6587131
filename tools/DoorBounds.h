#pragma once
// What every request to the sample server meets before any handler or module
// runs, in one place for every path: a body as large as its screens can
// send, and each list it reads as long as its screens offer. Past either it
// is refused there, nothing of it kept and the world's lock never taken, so a
// caller sending too much holds no one else up.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

namespace sample {

// The body of a path that takes no files. The longest form the screens send
// is an itinerary: 60 days of 20 items of 70 characters, under 0.8 MB once
// the program has written it as JSON and form-encoded it (9 bytes for a
// Chinese character); every other form is far smaller.
inline constexpr size_t kMaxFormBody = size_t(1) << 20;
// The body of a path that takes files (kUploadPaths): as many pictures as a
// screen uploads at once, or one chat file.
inline constexpr size_t kMaxUploadBody = size_t(32) << 20;
// The paths whose bodies carry files.
inline constexpr const char* kUploadPaths[] = {"/fs/upload", "/userphoto/set/type1", "/im/upload"};

// A path's body bound; a trailing "/" names the same path.
size_t maxBodyOf(std::string_view path);

enum class ListKind {
    JsonArray,  // an array in "plainText"
    CommaText,  // a text of comma-separated entries, in "plainText" or a form field
    Files,      // the file parts of a multipart body
};

struct ListBound {
    const char* path;
    const char* field;  // empty for Files
    ListKind kind;
    size_t most;
    const char* msg;  // the refusal's message
};

// Every list a path reads, with what its screens offer.
const std::vector<ListBound>& listBounds();

// The message of the first list of the call past its bound; nothing when all
// fit. A text's entries are counted up to one past its bound, never split;
// a field of another kind than its entry's is left to the path to refuse.
std::optional<std::string> pastListBound(std::string_view path, const plat::Value& args,
                                         const std::map<std::string, std::string>& form, size_t files);

}  // namespace sample

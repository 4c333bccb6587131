#pragma once
// What every request to the sample server meets before any handler or module
// runs, in one place for every path: a body as large as its screens can
// send, and each list it reads as long as its screens offer. Past either it
// is refused there, nothing of it kept and the world's lock never taken, so a
// caller sending too much holds no one else up.

#include <array>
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

// A text counted by its characters as a reader counts them (a mall review):
// each may be a long emoji sequence (a family of four in skin tones is 41
// bytes), never one letter under hundreds of combining marks, so its bytes
// are bounded as well, at this many for each character it may hold.
inline constexpr size_t kMaxBytesPerCharacterAsRead = 64;
// Whether a text holds a control character other than a line break ("\n",
// "\r"): NUL, a tab, an escape, DEL, or one of C1 (U+0080 to U+009F).
bool holdsControlCharacter(std::string_view utf8);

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

// A text a path keeps counted by its characters as a reader counts them
// (overLongAsRead, SampleModule.h), as many as its screen lets it hold:
// counted here, before any path's own code runs and without the world's lock.
struct TextAsReadBound {
    const char* path;
    const char* field;
    size_t most;
    const char* name;  // the field's name in the refusal ("评价内容过长")
};
const std::vector<TextAsReadBound>& textAsReadBounds();
// The message of the first such text of the call past its bound; nothing when all fit.
std::optional<std::string> pastTextAsReadBound(std::string_view path, const plat::Value& args);

// What one owner keeps of each kind it adds to, as many as its screens
// offer: a list one owner grows has a most, so an addition rewrites no more
// than that however long the guide has been adding.
enum class Owned {
    Services,         // a guide's services (both generations' booking forms offer them all)
    FeaturedLines,    // a guide's featured lines
    CustomPolicies,   // the cancellation policies a guide wrote
    LineSpots,        // the line editor's spot pool of a guide, its city's spots included
    OwnTags,          // the tags a guide added on the tag picker
    LineTags,         // the tags a guide added to the line editor's pool
    FreeTravelLines,  // the first screens' free-travel lines of a guide
    Moments,          // the first screens' wonderful-moment pictures of a guide
    WaitingNotices,   // the notices an account has waiting for room in its queue (NoticeOutbox.h)
    Count
};

struct OwnerBound {
    Owned kind;
    size_t most;
    const char* msg;  // the refusal's message
};

extern const std::array<OwnerBound, size_t(Owned::Count)> kOwnerBounds;
const OwnerBound& ownerBound(Owned kind);

// The refusal's message when an owner holding `held` of that kind adds
// `adding` more past its bound; nothing when they fit.
std::optional<std::string> pastOwnerBound(Owned kind, size_t held, size_t adding = 1);

}  // namespace sample

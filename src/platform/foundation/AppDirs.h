#pragma once
// The application's folders, all under one data directory chosen at start:
// Documents, Library/Caches, Library/Preferences (the user defaults).

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace plat {

class AppDirs {
public:
    // Creates the folders; the user defaults and the keychain move with it.
    static void setDataDirectory(const std::string& dir);
    static const std::string& dataDirectory();
    static std::string documents();
    static std::string library();
    static std::string caches();
    static std::string preferences();
    static std::string defaultsFile();
    // Owner-only folder for secrets.
    static std::string privateDirectory();
    // The default data directory of the program: $XDG_DATA_HOME/guideapp or
    // ~/.local/share/guideapp; empty when neither is set (the caller must be
    // given one: a fixed shared folder could be taken first by another user).
    static std::string defaultDataDirectory();
};

// One data directory, one process: an exclusive lock on the file
// kDirectoryLockFile inside it (the folder made owner-only when missing).
// Taken, the lock lasts as long as the descriptor answered stays open (for a
// program, its life: the kernel lets go when the process ends, however it
// ends); it is never handed to a program this one starts. Held: another
// process has it. Failed: none could be taken (why says), so nothing is
// known of other processes.
enum class DirectoryLock { Taken, Held, Failed };
inline constexpr const char* kDirectoryLockFile = "guideapp.lock";
DirectoryLock lockDirectory(const std::string& dir, int& fd, std::string* why = nullptr);

// Creates a folder and its missing parents with the mode (owner-only unless
// told otherwise); false when it cannot. Folders that exist keep their mode.
bool makeDirectories(const std::string& path, unsigned mode = 0700);
// Takes permission bits away from an existing file or folder of ours (never
// adds any, so what a user made stricter stays so).
void restrictPermissions(const std::string& path, unsigned mode);
// Writes a file through a temporary file and a rename, so a crash never leaves
// half a file. Owner-only unless told otherwise.
bool writeFileAtomically(const std::string& path, const std::string& bytes, unsigned mode = 0600);
// Removes "<path>.tmp.<pid>" copies that writeFileAtomically left behind in a
// run that ended while writing (its process is gone, or it is this one).
// Under the data directory, no folder on the way that is a link is followed:
// the sweep never leaves the data directory.
void removeStaleTemporaries(const std::string& path);
// The same for every file of a store kept as many files in one folder: the
// "<name>.tmp.<pid>" copies there whose <name> the store would write
// (isStoreFile). Nothing else in the folder is touched.
void removeStaleTemporaries(const std::string& folder, const std::function<bool(std::string_view name)>& isStoreFile);
// Whether a file name has the form of writeFileAtomically's temporary copy.
bool looksLikeTemporary(std::string_view name);
// Opens a file for writing from its start ("wb"), owner-only (0600) also when
// it existed with wider permissions; null when it cannot.
std::FILE* openOwnerOnlyForWriting(const std::string& path);
// What a file read without a size of its own may hold.
constexpr size_t kMaxReadBytes = size_t(64) << 20;
// Opens a file for reading ("rb") only when it is a regular file of at most
// maxBytes, without blocking on a FIFO; null otherwise.
std::FILE* openRegularForReading(const std::string& path, size_t maxBytes);
// The whole file; false when it is missing or cannot be read to the end, is
// no regular file or holds more than maxBytes.
bool readFile(const std::string& path, std::string& out, size_t maxBytes = kMaxReadBytes);

// Unusable: something other than a regular file (a FIFO, a device, a folder,
// a socket) or a file larger than what it may hold. It is opened without
// blocking and never read, so a FIFO cannot hold the caller up nor a device
// fill its memory.
enum class ReadResult { Ok, Missing, Failed, Unusable };
// As readFile, telling a missing file from one that could not be read (with why).
ReadResult readFileChecked(const std::string& path, std::string& out, std::string* why = nullptr,
                           size_t maxBytes = kMaxReadBytes);

// Renames a file we cannot use to "<path>.broken-YYYYMMDD-HHMMSS" beside it,
// so it is kept rather than written over. The new path, or empty on failure.
std::string moveAside(const std::string& path);

// A JSON object kept in a file (user defaults, credentials). A missing file
// gives an empty object. A file that cannot be read is left as it is: the
// result says not to write over it. One that reads but is not a JSON object
// (or is nested too deep), is no regular file or is larger than maxBytes is
// moved aside first. Each case is said once on stderr, naming `what`.
struct JsonFileLoad {
    Value object = Value::object();
    bool writable = true;
};
JsonFileLoad loadJsonObjectFile(const std::string& path, const char* what, size_t maxBytes = kMaxReadBytes);
bool fileExists(const std::string& path);
bool removeFile(const std::string& path);
// Total size in bytes of the regular files under a folder.
long long directorySize(const std::string& path);
// Removes everything inside a folder, keeping the folder.
void clearDirectory(const std::string& path);

}  // namespace plat

#include "platform/foundation/AppDirs.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/Keychain.h"
#include "platform/foundation/UserDefaults.h"

namespace fs = std::filesystem;

namespace plat {

namespace {
std::string& dataDir() {
    static std::string d;
    return d;
}
}  // namespace

void AppDirs::setDataDirectory(const std::string& dir) {
    dataDir() = dir;
    makeDirectories(dir);
    // Our own folders: owner-only, also when an earlier version made them
    // readable by everyone. The data directory itself may be one the user
    // chose, so it keeps what it has.
    for (const auto& sub : {documents(), library(), caches(), preferences(), privateDirectory()}) {
        makeDirectories(sub);
        struct stat st{};
        if (::lstat(sub.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) continue;  // not ours to change
        restrictPermissions(sub, 0700);
    }
    // A run killed while writing leaves its temporary copy (the session
    // cookie among the defaults): nothing else will ever read or remove it.
    removeStaleTemporaries(defaultsFile());
    removeStaleTemporaries(dir + "/vendor-identifier");
    // The private folder's stores are JSON files: credentials, the second
    // request stack's cookies, the account's drafts and copies.
    removeStaleTemporaries(privateDirectory(), [](std::string_view name) {
        return name.size() > 5 && name.substr(name.size() - 5) == ".json" && name.find('/') == std::string_view::npos;
    });
    removeStaleTemporaries(caches() + "/text-warm-up");
    // Pictures by address (named by an MD5) and fetched chat attachments.
    removeStaleTemporaries(caches() + "/images", [](std::string_view name) {
        return name.size() == 32 && name.find_first_not_of("0123456789abcdef") == std::string_view::npos;
    });
    removeStaleTemporaries(caches() + "/chat", [](std::string_view name) { return !name.empty() && name[0] != '.'; });
    // Downloads: never hidden, and never named like a temporary copy.
    removeStaleTemporaries(documents(), [](std::string_view name) { return !name.empty() && name[0] != '.'; });
    UserDefaults::standard().load(defaultsFile());
    Keychain::shared().load(privateDirectory() + "/credentials.json");
}

const std::string& AppDirs::dataDirectory() {
    if (dataDir().empty()) {
        std::string dir = defaultDataDirectory();
        if (dir.empty()) {
            // Nowhere of the user's own: a private folder for this run only.
            char tmpl[] = "/tmp/guideapp-XXXXXX";
            if (::mkdtemp(tmpl)) dir = tmpl;
            std::fprintf(stderr, "no HOME or XDG_DATA_HOME: data kept for this run only in %s\n", dir.c_str());
        }
        setDataDirectory(dir);
    }
    return dataDir();
}

std::string AppDirs::documents() { return dataDirectory() + "/Documents"; }
std::string AppDirs::library() { return dataDirectory() + "/Library"; }
std::string AppDirs::caches() { return library() + "/Caches"; }
std::string AppDirs::preferences() { return library() + "/Preferences"; }
std::string AppDirs::defaultsFile() { return preferences() + "/defaults.json"; }
std::string AppDirs::privateDirectory() { return library() + "/Private"; }

std::string AppDirs::defaultDataDirectory() {
    // A relative XDG_DATA_HOME is to be ignored, as the XDG rules say.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') return std::string(x) + "/guideapp";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/guideapp";
    return {};
}

DirectoryLock lockDirectory(const std::string& dir, int& fd, std::string* why) {
    fd = -1;
    errno = 0;
    if (!makeDirectories(dir, 0700)) {
        const int err = errno;
        if (why) *why = err && err != EEXIST ? std::strerror(err) : "it is no folder";
        return DirectoryLock::Failed;
    }
    const std::string path = dir + "/" + kDirectoryLockFile;
    const int f = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (f < 0) {
        const int err = errno;
        if (why)
            *why = err == ELOOP    ? std::string(kDirectoryLockFile) + " is a symbolic link"
                   : err == EISDIR ? std::string(kDirectoryLockFile) + " is a folder"
                                   : std::string(kDirectoryLockFile) + ": " + std::strerror(err);
        return DirectoryLock::Failed;
    }
    // flock, not fcntl: its lock belongs to this open file, so no other
    // descriptor of the file that the process opens and closes lets it go.
    while (::flock(f, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (err == EINTR) continue;
        ::close(f);
        if (err == EWOULDBLOCK) return DirectoryLock::Held;
        if (why)
            *why = err == ENOLCK || err == EOPNOTSUPP || err == EINVAL
                       ? std::string("its file system takes no locks (") + std::strerror(err) + ")"
                       : std::strerror(err);
        return DirectoryLock::Failed;
    }
    fd = f;
    return DirectoryLock::Taken;
}

bool makeDirectories(const std::string& path, unsigned mode) {
    if (path.empty()) return false;
    std::error_code ec;
    if (fs::is_directory(path, ec)) return true;
    // Parent by parent, so every folder we make gets the mode (umask may only
    // make it stricter); create_directories would give parents the default.
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        std::string part = path.substr(0, pos);
        if (part.empty() || fs::is_directory(part, ec)) continue;
        if (::mkdir(part.c_str(), mode_t(mode)) != 0 && errno != EEXIST) return false;
    }
    return fs::is_directory(path, ec);
}

void restrictPermissions(const std::string& path, unsigned mode) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return;
    mode_t now = st.st_mode & 07777;
    mode_t want = now & mode_t(mode);
    if (want != now) ::chmod(path.c_str(), want);
}

bool writeFileAtomically(const std::string& path, const std::string& bytes, unsigned mode) {
    // A file a user made stricter stays so, as long as we can still use it.
    struct stat old{};
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) && (old.st_mode & 0600) == 0600)
        mode &= unsigned(old.st_mode & 07777);
    std::string tmp = path + ".tmp." + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    ::fchmod(fd, mode);
    size_t off = 0;
    while (off < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        off += size_t(n);
    }
    ::fsync(fd);
    ::close(fd);
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

std::FILE* openOwnerOnlyForWriting(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    ::fchmod(fd, 0600);
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) ::close(fd);
    return f;
}

namespace {

constexpr std::string_view kTemporaryMark = ".tmp.";

// The store file a temporary copy was for, and the run that wrote it; empty
// for a name of another form.
std::string_view temporaryOf(std::string_view name, long& pid) {
    const size_t mark = name.rfind(kTemporaryMark);
    if (mark == std::string_view::npos || mark == 0) return {};
    const std::string_view digits = name.substr(mark + kTemporaryMark.size());
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return {};
    pid = std::strtol(std::string(digits).c_str(), nullptr, 10);
    return name.substr(0, mark);
}

}  // namespace

bool looksLikeTemporary(std::string_view name) {
    long pid = 0;
    return !temporaryOf(name, pid).empty();
}

namespace {

// The folder to sweep, opened. Below the data directory each folder on the way
// is opened without following a link, so a link planted there (to a folder of
// someone else's files) is never swept; elsewhere the folder itself must not
// be a link unless it is a store's own folder (followLast). -1 when it cannot
// be opened so.
int openSweepFolder(const std::string& folder, bool followLast) {
    std::string root = dataDir();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (root.empty() || (folder != root && folder.rfind(root + "/", 0) != 0))
        return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLast ? 0 : O_NOFOLLOW));
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    size_t at = root.size();
    while (fd >= 0 && at < folder.size()) {
        size_t end = folder.find('/', at + 1);
        if (end == std::string::npos) end = folder.size();
        const std::string part = folder.substr(at + 1, end - at - 1);
        at = end;
        if (part.empty() || part == ".") continue;
        const int next = part == ".." ? -1 : ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    return fd;
}

void sweepTemporaries(const std::string& folder, bool followLast,
                      const std::function<bool(std::string_view name)>& isStoreFile) {
    const int fd = openSweepFolder(folder, followLast);
    if (fd < 0) return;
    const int listFd = ::dup(fd);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0) ::close(listFd);
        ::close(fd);
        return;
    }
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        long pid = 0;
        const std::string_view of = temporaryOf(name, pid);
        if (of.empty() || !isStoreFile(of)) continue;
        // A run still alive may be about to rename its copy into place; one of
        // another user (EPERM) is alive too.
        if (pid > 0 && pid != long(::getpid()) && (::kill(pid_t(pid), 0) == 0 || errno == EPERM)) continue;
        struct stat st{};
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) ::unlinkat(fd, name.c_str(), 0);
    }
    ::closedir(dir);
    ::close(fd);
}

}  // namespace

void removeStaleTemporaries(const std::string& folder, const std::function<bool(std::string_view name)>& isStoreFile) {
    sweepTemporaries(folder, false, isStoreFile);
}

void removeStaleTemporaries(const std::string& path) {
    const fs::path file(path);
    const std::string name = file.filename().string();
    sweepTemporaries(file.parent_path().string(), true, [&](std::string_view of) { return of == name; });
}

ReadResult readFileChecked(const std::string& path, std::string& out, std::string* why, size_t maxBytes) {
    out.clear();
    // Without blocking: a FIFO would otherwise hold the open until a writer comes.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT) return ReadResult::Missing;
        // ENXIO: a socket, or a device with nothing behind it.
        if (why) *why = err == ENXIO ? "not a regular file" : std::strerror(err);
        return err == ENXIO ? ReadResult::Unusable : ReadResult::Failed;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (why) *why = "not a regular file";
        ::close(fd);
        return ReadResult::Unusable;
    }
    auto tooLarge = [&] {
        if (why) *why = "larger than " + std::to_string(maxBytes) + " bytes";
        ::close(fd);
        out.clear();
        return ReadResult::Unusable;
    };
    if (st.st_size > 0 && uint64_t(st.st_size) > maxBytes) return tooLarge();
    out.reserve(size_t(std::max<off_t>(st.st_size, 0)));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            if (out.size() + size_t(n) > maxBytes) return tooLarge();  // grown since
            out.append(buf, size_t(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            if (why) *why = std::strerror(errno);
            ::close(fd);
            out.clear();
            return ReadResult::Failed;
        }
    }
    ::close(fd);
    return ReadResult::Ok;
}

std::FILE* openRegularForReading(const std::string& path, size_t maxBytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(std::max<off_t>(st.st_size, 0)) > maxBytes) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) ::close(fd);
    return f;
}

bool readFile(const std::string& path, std::string& out, size_t maxBytes) {
    return readFileChecked(path, out, nullptr, maxBytes) == ReadResult::Ok;
}

std::string moveAside(const std::string& path) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::string base = path + ".broken-" + stamp;
    for (int i = 0; i < 100; ++i) {
        std::string target = i == 0 ? base : base + "-" + std::to_string(i);
        struct stat st{};
        if (::lstat(target.c_str(), &st) == 0) continue;
        if (::rename(path.c_str(), target.c_str()) == 0) return target;
        return {};
    }
    return {};
}

JsonFileLoad loadJsonObjectFile(const std::string& path, const char* what, size_t maxBytes) {
    JsonFileLoad r;
    std::string text, why = "damaged";
    switch (readFileChecked(path, text, &why, maxBytes)) {
        case ReadResult::Missing: return r;
        case ReadResult::Failed:
            std::fprintf(stderr,
                         "%s: %s cannot be read (%s); it is left as it is and changes are kept in memory only "
                         "for this run\n",
                         what, path.c_str(), why.c_str());
            r.writable = false;
            return r;
        case ReadResult::Ok:
            if (auto v = Value::parse(text); v && v->isObject()) {
                r.object = std::move(*v);
                return r;
            }
            break;
        case ReadResult::Unusable: break;  // as damaged: kept aside, never read
    }
    std::string kept = moveAside(path);
    if (kept.empty()) {
        std::fprintf(stderr, "%s: %s is %s and cannot be moved aside (%s); it is left as it is\n", what,
                     path.c_str(), why.c_str(), std::strerror(errno));
        r.writable = false;
    } else {
        std::fprintf(stderr, "%s: %s is %s; kept as %s, starting afresh\n", what, path.c_str(), why.c_str(),
                     kept.c_str());
    }
    return r;
}

bool fileExists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool removeFile(const std::string& path) {
    std::error_code ec;
    return fs::remove(path, ec);
}

long long directorySize(const std::string& path) {
    std::error_code ec;
    long long total = 0;
    for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file(ec)) total += (long long)it->file_size(ec);
    }
    return total;
}

void clearDirectory(const std::string& path) {
    std::error_code ec;
    for (auto it = fs::directory_iterator(path, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        fs::remove_all(it->path(), ec);
}

}  // namespace plat

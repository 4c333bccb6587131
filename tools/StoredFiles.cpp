/*
 * Opens stored files as bodies to send, and keeps the numbered places of the downloads being sent.
 * take() makes room through end(), then records the new number in two maps that must agree,
 * places_ by number and of_ by reader. drop() takes it out of both, whether the place was ended
 * early or given back by the returned pointer.
 */
#include "StoredFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sample {

std::shared_ptr<HttpServer::FileBody> openStored(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    const int flags = ::fcntl(fd, F_GETFL);
    // Known to be a file: read as one from here on.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_shared<HttpServer::FileBody>(fd, uint64_t(st.st_size));
}

std::shared_ptr<void> Downloads::take(const std::string& reader, const std::shared_ptr<HttpServer::FileBody>& file) {
    std::lock_guard<std::mutex> lock(mu_);
    // Numbers only grow, so the first in a reader's set is its oldest.
    if (auto mine = of_.find(reader); mine != of_.end() && mine->second.size() >= kPerReader) end(*mine->second.begin());
    if (places_.size() >= kInAll) {
        auto most = of_.begin();
        for (auto it = of_.begin(); it != of_.end(); ++it)
            if (it->second.size() > most->second.size()) most = it;
        if (most != of_.end()) end(*most->second.begin());
    }
    const uint64_t n = ++made_;
    places_[n] = {reader, file};
    of_[reader].insert(n);
    auto self = shared_from_this();
    // The deleter frees no memory: it keeps the Downloads alive through self and calls give(),
    // which finds nothing to do if end() already dropped n.
    return std::shared_ptr<void>(self.get(), [self, n](void*) { self->give(n); });
}

// Its download is ended (its reader gets it cut short) and its place goes.
void Downloads::end(uint64_t n) {
    if (auto it = places_.find(n); it != places_.end())
        if (auto file = it->second.file.lock()) file->cancel();
    drop(n);
}

void Downloads::give(uint64_t n) {
    std::lock_guard<std::mutex> lock(mu_);
    drop(n);
}

// The caller holds mu_.
void Downloads::drop(uint64_t n) {
    auto it = places_.find(n);
    if (it == places_.end()) return;
    if (auto r = of_.find(it->second.reader); r != of_.end() && r->second.erase(n) && r->second.empty()) of_.erase(r);
    places_.erase(it);
}

}  // namespace sample

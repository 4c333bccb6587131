#pragma once
// The files the sample server keeps (uploads, the messaging relay's
// attachments) as every door reads or serves them: one opening, and one
// book of the downloads being sent from them.
//
// openStored never follows a link and never waits on what is no file: it
// opens without blocking (a FIFO put in a file's place would hold the
// thread that opened it, and enough of them the whole server), takes only
// a regular file, and then reads it as one.
//
// Downloads: every answer sent from a stored file holds a place until the
// server is done sending it. A reader (an account, or everyone not signed
// in together) has at most kPerReader at once (past it, its own oldest is
// cut short), all readers together kInAll (past it, the oldest of the
// reader sending the most is): slow readers never hold the connections
// every other caller needs, and no one's keep another's download out. A
// download holds a connection, an open file and a block
// (HttpServer::kFileBlock), never a copy of the file.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "HttpServer.h"

namespace sample {

// The stored file at `path`, opened for reading as a regular file; null when
// there is none, it is a link or anything but a regular file.
std::shared_ptr<HttpServer::FileBody> openStored(const std::string& path);

class Downloads : public std::enable_shared_from_this<Downloads> {
public:
    // A chat opens a few dozen pictures at a time; half the server's
    // connections (HttpServer::Limits) stay free.
    static constexpr size_t kPerReader = 32;
    static constexpr size_t kInAll = 256;

    // A place for the reader's download of `file` (null: one sent from
    // memory), let go with the last copy of what is returned: an answer's
    // Response::hold.
    std::shared_ptr<void> take(const std::string& reader, const std::shared_ptr<HttpServer::FileBody>& file);

private:
    struct Place {
        std::string reader;
        std::weak_ptr<HttpServer::FileBody> file;  // ended when its place is taken
    };
    void end(uint64_t n);
    void give(uint64_t n);
    void drop(uint64_t n);

    // Held for the books alone, never while anything else is called.
    std::mutex mu_;
    uint64_t made_ = 0;
    std::map<uint64_t, Place> places_;              // in the order taken
    std::map<std::string, std::set<uint64_t>> of_;  // by reader
};

}  // namespace sample

/*
 * Recognises a movie by walking its top-level boxes, and exports it by writing a new file-type box
 * followed by the other boxes unchanged. exportAsynchronously does the work on a detached thread
 * that holds the shared State and its own copies of the settings, not the session, so the session
 * may go first. Status and error are guarded by the State's lock, the history by another.
 */
#include "platform/media/VideoExport.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "platform/foundation/AppDirs.h"

namespace plat {

namespace {

constexpr size_t kMaxMovieBytes = size_t(512) << 20;

struct Box {
    std::string type;
    size_t offset = 0, size = 0;
};

uint32_t be32(const unsigned char* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

// The top-level boxes of an ISO base media file; empty when the bytes are not
// one (the first box must be one a movie starts with, and every box must fit).
std::vector<Box> topLevelBoxes(const std::string& bytes) {
    std::vector<Box> boxes;
    size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 8) return {};
        auto p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        uint64_t size = be32(p);
        size_t header = 8;
        // A size field of 1 means that the real size follows the type as 64 bits, which makes the
        // header 16 bytes long.
        if (size == 1) {
            if (bytes.size() - at < 16) return {};
            size = (uint64_t(be32(p + 8)) << 32) | be32(p + 12);
            header = 16;
        } else if (size == 0) {
            size = bytes.size() - at;  // to the end of the file
        }
        // A size below its own header would stall the walk or misread it, and one past the end
        // would run out of the bytes. Testing in 64 bits before the cast keeps a huge size from
        // being cut down to a plausible one.
        if (size < header || size > bytes.size() - at) return {};
        boxes.push_back({std::string(bytes.data() + at + 4, 4), at, size_t(size)});
        at += size_t(size);
    }
    static const char* kFirst[] = {"ftyp", "moov", "mdat", "wide", "free", "skip"};
    bool movie = !boxes.empty() && std::any_of(std::begin(kFirst), std::end(kFirst),
                                               [&](const char* t) { return boxes.front().type == t; });
    bool hasMovieBox = std::any_of(boxes.begin(), boxes.end(), [](const Box& b) { return b.type == "moov"; });
    return movie && hasMovieBox ? boxes : std::vector<Box>{};
}

std::string mp4FileTypeBox() {
    // The first four bytes are the box's own length, 24, and must change if a brand is added or
    // removed.
    const unsigned char box[] = {0, 0, 0, 24, 'f', 't', 'y', 'p', 'm', 'p', '4', '2', 0, 0, 0, 0,
                                 'i', 's', 'o', 'm', 'm', 'p', '4', '2'};
    return std::string(reinterpret_cast<const char*>(box), sizeof box);
}

std::mutex& historyLock() {
    static std::mutex m;
    return m;
}
// Callers must hold historyLock, since export threads append here.
std::vector<AssetExportSession::Export>& exports() {
    static std::vector<AssetExportSession::Export> h;
    return h;
}

}  // namespace

struct AssetExportSession::State {
    mutable std::mutex lock;
    Status status = Status::Waiting;
    std::string error;
};

std::vector<std::string> AssetExportSession::exportPresetsCompatibleWithAsset(const std::string& moviePath) {
    std::string bytes;
    if (!readFile(moviePath, bytes, kMaxMovieBytes) || topLevelBoxes(bytes).empty()) return {};
    return {kPresetHighestQuality};
}

AssetExportSession::AssetExportSession(std::string moviePath, std::string presetName)
    : source_(std::move(moviePath)), preset_(std::move(presetName)), state_(std::make_shared<State>()) {}

AssetExportSession::Status AssetExportSession::status() const {
    std::lock_guard<std::mutex> g(state_->lock);
    return state_->status;
}

std::string AssetExportSession::error() const {
    std::lock_guard<std::mutex> g(state_->lock);
    return state_->error;
}

void AssetExportSession::exportAsynchronously(std::function<void()> completion) {
    {
        // Set before the thread starts, so a caller asking right after this call does not see
        // Waiting.
        std::lock_guard<std::mutex> g(state_->lock);
        state_->status = Status::Exporting;
    }
    // A snapshot of the settings: changing the session's fields later does not touch an export
    // under way.
    Export record{source_, outputURL, preset_, outputFileType, shouldOptimizeForNetworkUse, false};
    std::thread([state = state_, source = source_, record, completion = std::move(completion)]() mutable {
        std::string bytes, why;
        std::vector<Box> boxes;
        // The first test to fail names the reason, and an empty why means go on. The boxes are
        // parsed only after the read has filled bytes.
        if (record.fileType != kFileTypeMPEG4) why = "unsupported file type";
        else if (record.output.empty()) why = "no output file";
        else if (fileExists(record.output)) why = "the output file exists";
        else if (!readFile(source, bytes, kMaxMovieBytes)) why = "the movie cannot be read";
        else if ((boxes = topLevelBoxes(bytes)).empty()) why = "not a movie";
        if (why.empty()) {
            std::string out = mp4FileTypeBox();
            for (const Box& b : boxes)
                if (b.type != "ftyp") out.append(bytes, b.offset, b.size);
            if (!writeFileAtomically(record.output, out)) why = "the output file cannot be written";
        }
        record.ok = why.empty();
        {
            std::lock_guard<std::mutex> g(state->lock);
            state->status = record.ok ? Status::Completed : Status::Failed;
            state->error = why;
        }
        {
            std::lock_guard<std::mutex> g(historyLock());
            exports().push_back(record);
        }
        // Comes last and with no lock held, so the completion can read status(), error() and
        // history() and finds this export in them.
        if (completion) completion();
    }).detach();
}

// Returns a copy, so the caller can read it while other exports are still being added.
std::vector<AssetExportSession::Export> AssetExportSession::history() {
    std::lock_guard<std::mutex> g(historyLock());
    return exports();
}

void AssetExportSession::resetForTests() {
    std::lock_guard<std::mutex> g(historyLock());
    exports().clear();
}

}  // namespace plat

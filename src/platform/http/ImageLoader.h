#pragma once
// Pictures by address, with a memory cache and a disk cache under
// Library/Caches/images. Disk files are named by the MD5 of the address, never
// by the address itself, so no address can reach outside that folder.
// Reading and decoding run off the main thread; the memory cache is bounded by
// the decoded pictures' bytes, the disk cache by its files' bytes (the files
// least recently written or read go first).

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/media/Image.h"

namespace plat {

class ImageView;
class Button;
class View;

class ImageLoader {
public:
    using Completion = std::function<void(ImagePtr image)>;  // nullptr on failure
    static ImageLoader& shared();

    // From memory, then disk, then the network; the completion always runs
    // later on the main run loop. Requests for one address share one fetch.
    void load(const std::string& url, Completion completion);
    // Memory or disk only, at once.
    ImagePtr cachedImage(const std::string& url);
    // Whether the picture would come from a file of the disk cache, to be
    // read and decoded (not from memory, not from the network).
    bool wouldReadFromDisk(const std::string& url) const;

    void clearMemory();
    void clearDisk();
    long long diskCacheSize() const;
    std::string diskCacheDirectory() const;
    std::string diskPathFor(const std::string& url) const;
    // Bytes the memory cache keeps (decoded pixels, and the surfaces of those
    // drawn); past the limit the oldest go first, at the next load or setting.
    void setMemoryLimit(size_t bytes);
    size_t memoryLimit() const { return memoryLimit_; }
    size_t memoryBytes() const;
    size_t memoryCount() const { return lru_.size(); }
    // Past this many bytes of files the disk cache drops its least recently
    // used ones, at the next file it writes (the one written stays).
    void setDiskLimit(long long bytes);
    long long diskLimit() const;
    static constexpr long long kDefaultDiskLimit = 64ll << 20;
    size_t fetchCount() const { return fetches_; }
    static constexpr size_t kDefaultMemoryLimit = 32u << 20;
    // A picture's file larger than this is not taken.
    static constexpr size_t kMaxPictureBytes = 8u << 20;
    void reset();

private:
    void remember(const std::string& url, ImagePtr image);
    void trim();
    void deliver(const std::string& url, uint64_t generation, ImagePtr image);
    struct Entry {
        std::string url;
        ImagePtr image;
        size_t cost;  // the pixels; drawn surfaces are counted in drawn_
    };
    std::list<Entry> lru_;
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
    Image::ByteTally drawn_ = std::make_shared<std::atomic<long long>>(0);
    std::map<std::string, std::vector<Completion>> waiting_;
    size_t memoryLimit_ = kDefaultMemoryLimit;
    size_t memoryBytes_ = 0;
    size_t fetches_ = 0;
    uint64_t generation_ = 0;  // reset() makes results still on their way stale
};

// Picture work (reading, decoding, scaling) on the threads that decode the
// pictures by address: the job runs off the main thread, its result is
// handed to `result` later on the main run loop, which counts it as work in
// flight until then.
void decodeOffMainThread(std::function<ImagePtr()> job, std::function<void(ImagePtr)> result);

// The placeholder at once, the picture when it arrives (if the view still
// wants that address); `failed`, when given, if the picture cannot be had.
// A view in a window but off the screen, whose picture lies in the disk
// cache, has it read when it comes on screen: the first screen reads and
// decodes only the pictures it shows.
void setImageWithURL(const std::shared_ptr<ImageView>& view, const std::string& url, ImagePtr placeholder = nullptr,
                     ImagePtr failed = nullptr);
void setButtonImageWithURL(const std::shared_ptr<Button>& button, const std::string& url, unsigned state,
                           ImagePtr placeholder = nullptr);
// Drops what an image view or a button still waits for, so a picture set by
// hand stays when the address's picture arrives later.
void cancelImageWithURL(const View* view);

}  // namespace plat

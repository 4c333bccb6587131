#include "platform/http/ImageLoader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/RunLoop.h"
#include "platform/http/HttpClient.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"

namespace plat {

namespace {

// The pixels, and the ready-to-draw surface once the picture has been drawn.
size_t costOf(const ImagePtr& image) {
    return image ? image->rgba().size() + sizeof(Image) + image->drawCacheBytes() : 0;
}

// No view shows a picture larger than the screen: decoded no larger than
// that, a huge picture costs what a full-screen one does. Read on the main thread.
int pictureSideLimit() {
    const Size screen = Screen::size();
    return static_cast<int>(std::ceil(std::max(screen.width, screen.height) * Screen::scale()));
}

// One thread that reads and decodes pictures, so the main thread never waits
// on a file or a decoder. Each job's result is posted to the run loop, and the
// loop counts the job as work in flight until then (waitIdle waits for it).
// Never freed: a job finishing during exit never touches a destroyed object.
class DecodeThread {
public:
    static DecodeThread& shared() {
        static DecodeThread* d = new DecodeThread;
        return *d;
    }

    // The job runs off the main thread; its result callback on the run loop.
    void run(std::function<ImagePtr()> job, std::function<void(ImagePtr)> result) {
        auto& runLoop = RunLoop::main();
        runLoop.beginWork();
        {
            std::lock_guard<std::mutex> lock(mu_);
            if (!stopping_ && !thread_.joinable()) {
                try {
                    thread_ = std::thread([this] { work(); });
                } catch (const std::system_error&) {
                }
            }
            if (thread_.joinable() && !stopping_) {
                jobs_.push_back({std::move(job), std::move(result)});
                ready_.notify_one();
                return;
            }
        }
        // No thread: the job runs here, the result still comes later.
        ImagePtr image = job();
        runLoop.post([result = std::move(result), image] { result(image); });
        runLoop.endWork();
    }

    void stop() {
        std::thread t;
        {
            std::lock_guard<std::mutex> lock(mu_);
            stopping_ = true;
            ready_.notify_all();
            t.swap(thread_);
        }
        if (t.joinable()) t.join();
    }

private:
    struct Job {
        std::function<ImagePtr()> work;
        std::function<void(ImagePtr)> result;
    };

    void work() {
        std::unique_lock<std::mutex> lock(mu_);
        for (;;) {
            ready_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) break;
            Job job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            ImagePtr image = stopping_ ? nullptr : job.work();
            auto& rl = RunLoop::main();
            rl.post([result = std::move(job.result), image] { result(image); });
            rl.endWork();
            lock.lock();
        }
    }

    std::mutex mu_;
    std::condition_variable ready_;
    std::deque<Job> jobs_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
};

struct DecodeExitGuard {
    ~DecodeExitGuard() { DecodeThread::shared().stop(); }
};

DecodeThread& decoder() {
    RunLoop::main();  // made first, so it outlives the guard
    static DecodeExitGuard guard;
    return DecodeThread::shared();
}

}  // namespace

ImageLoader& ImageLoader::shared() {
    static ImageLoader loader;
    return loader;
}

std::string ImageLoader::diskCacheDirectory() const { return AppDirs::caches() + "/images"; }

std::string ImageLoader::diskPathFor(const std::string& url) const { return diskCacheDirectory() + "/" + md5Hex(url); }

void ImageLoader::setMemoryLimit(size_t bytes) {
    memoryLimit_ = bytes;
    trim();
}

size_t ImageLoader::memoryBytes() const {
    size_t total = 0;
    for (const auto& entry : lru_) total += costOf(entry.second);
    return total;
}

void ImageLoader::trim() {
    // Counted afresh: a kept picture grows by its surface when it is first drawn.
    memoryBytes_ = memoryBytes();
    // The newest picture stays even when it alone is over the limit: it is on screen.
    while (lru_.size() > 1 && memoryBytes_ > memoryLimit_) {
        memoryBytes_ -= costOf(lru_.back().second);
        index_.erase(lru_.back().first);
        lru_.pop_back();
    }
}

void ImageLoader::remember(const std::string& url, ImagePtr image) {
    if (!image) return;
    if (auto it = index_.find(url); it != index_.end()) lru_.erase(it->second);
    lru_.emplace_front(url, std::move(image));
    index_[url] = lru_.begin();
    trim();
}

ImagePtr ImageLoader::cachedImage(const std::string& url) {
    if (auto it = index_.find(url); it != index_.end()) {
        lru_.splice(lru_.begin(), lru_, it->second);
        ImagePtr image = it->second->second;
        trim();
        return image;
    }
    std::string bytes;
    if (!readFile(diskPathFor(url), bytes)) return nullptr;
    auto image = decodeImage(bytes, 1, pictureSideLimit());
    if (!image) {
        removeFile(diskPathFor(url));  // a broken file is fetched again next time
        return nullptr;
    }
    remember(url, image);
    return image;
}

void ImageLoader::deliver(const std::string& url, uint64_t generation, ImagePtr image) {
    if (generation != generation_) return;  // reset() forgot these callers
    if (image) remember(url, image);
    auto it = waiting_.find(url);
    if (it == waiting_.end()) return;
    auto callbacks = std::move(it->second);
    waiting_.erase(it);
    for (auto& cb : callbacks)
        if (cb) cb(image);
}

void ImageLoader::load(const std::string& url, Completion completion) {
    if (auto it = index_.find(url); it != index_.end()) {
        lru_.splice(lru_.begin(), lru_, it->second);
        RunLoop::main().post([image = it->second->second, completion] {
            if (completion) completion(image);
        });
        trim();
        return;
    }
    auto& queue = waiting_[url];
    queue.push_back(std::move(completion));
    if (queue.size() > 1) return;  // a read or fetch for this address is under way

    const uint64_t generation = generation_;
    const std::string path = diskPathFor(url);
    const std::string folder = diskCacheDirectory();
    const int side = pictureSideLimit();
    // The disk first, off the main thread; the network when the disk has none.
    decoder().run(
        [path, side]() -> ImagePtr {
            std::string bytes;
            if (!readFile(path, bytes)) return nullptr;
            auto image = decodeImage(bytes, 1, side);
            if (!image) removeFile(path);  // a broken file is fetched again next time
            return image;
        },
        [this, url, generation, path, folder, side](ImagePtr fromDisk) {
            if (generation != generation_) return;
            if (fromDisk) {
                deliver(url, generation, fromDisk);
                return;
            }
            ++fetches_;
            HttpRequest req;
            req.method = "GET";
            req.url = url;
            req.timeoutSeconds = 30;
            req.maxBodyBytes = kMaxPictureBytes;
            // Pictures may move (a CDN's redirect). No cookie is ever sent for a
            // picture, so none can follow a redirect to another host.
            req.followRedirects = true;
            HttpClient::send(std::move(req), [this, url, generation, path, folder, side](HttpResponse response) {
                if (generation != generation_) return;
                if (!response.ok()) {
                    deliver(url, generation, nullptr);
                    return;
                }
                auto body = std::make_shared<std::string>(std::move(response.body));
                decoder().run(
                    [body, path, folder, side]() -> ImagePtr {
                        auto image = decodeImage(*body, 1, side);
                        if (image) {
                            makeDirectories(folder);
                            writeFileAtomically(path, *body);
                        }
                        return image;
                    },
                    [this, url, generation](ImagePtr image) { deliver(url, generation, image); });
            });
        });
}

void ImageLoader::clearMemory() {
    lru_.clear();
    index_.clear();
    memoryBytes_ = 0;
}

void ImageLoader::clearDisk() { clearDirectory(diskCacheDirectory()); }

long long ImageLoader::diskCacheSize() const { return directorySize(diskCacheDirectory()); }

void ImageLoader::reset() {
    clearMemory();
    waiting_.clear();
    fetches_ = 0;
    memoryLimit_ = kDefaultMemoryLimit;
    ++generation_;
}

namespace {
// The address each image view last asked for: a reused cell must not show the
// picture of the row it showed before.
std::unordered_map<const ImageView*, std::string>& wantedAddress() {
    static std::unordered_map<const ImageView*, std::string> m;
    return m;
}
}  // namespace

void setImageWithURL(const std::shared_ptr<ImageView>& view, const std::string& url, ImagePtr placeholder,
                     ImagePtr failed) {
    if (!view) return;
    view->setImage(placeholder);
    wantedAddress()[view.get()] = url;
    std::weak_ptr<ImageView> weak = view;
    ImageLoader::shared().load(url, [weak, url, failed](ImagePtr image) {
        auto v = weak.lock();
        if (!v) return;
        auto it = wantedAddress().find(v.get());
        if (it == wantedAddress().end() || it->second != url) return;
        wantedAddress().erase(it);
        if (image) v->setImage(image);
        else if (failed) v->setImage(failed);
    });
}

void setButtonImageWithURL(const std::shared_ptr<Button>& button, const std::string& url, unsigned state,
                           ImagePtr placeholder) {
    if (!button) return;
    if (placeholder) button->setImage(placeholder, state);
    std::weak_ptr<Button> weak = button;
    ImageLoader::shared().load(url, [weak, state](ImagePtr image) {
        if (auto b = weak.lock(); b && image) b->setImage(image, state);
    });
}

}  // namespace plat

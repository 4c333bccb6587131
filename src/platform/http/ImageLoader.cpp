#include "platform/http/ImageLoader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/RunLoop.h"
#include "platform/http/HttpClient.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PageCookie.h"
#include "platform/ui/Window.h"

namespace plat {

namespace {

// The pixels; the ready-to-draw surface made at the first draw is counted
// apart, as it appears.
// Counted from the size: reading rgba() of a picture over premultiplied rows
// would make its straight copy.
size_t pixelCostOf(const ImagePtr& image) {
    return image ? size_t(image->pixelWidth()) * size_t(image->pixelHeight()) * 4 + sizeof(Image) : 0;
}

// The disk cache's files, least recently used first, and their bytes: read
// from the folder once, then kept as files are written, read and dropped, so
// keeping the folder under its limit never lists it again.
class DiskBudget {
public:
    static DiskBudget& shared() {
        static DiskBudget* b = new DiskBudget;  // used by the decode thread up to exit
        return *b;
    }
    void setLimit(long long bytes) {
        std::lock_guard lock(mu_);
        limit_ = bytes;
    }
    long long limit() const {
        std::lock_guard lock(mu_);
        return limit_;
    }
    // A file just written; older ones go while the folder is over the limit.
    void wrote(const std::string& folder, const std::string& name, long long bytes) {
        std::lock_guard lock(mu_);
        scan(folder);
        drop(name);
        order_.push_back({name, bytes});
        where_[name] = std::prev(order_.end());
        total_ += bytes;
        while (total_ > limit_ && order_.size() > 1) {
            auto& oldest = order_.front();
            removeFile(folder_ + "/" + oldest.name);
            total_ -= oldest.bytes;
            where_.erase(oldest.name);
            order_.pop_front();
        }
    }
    // A file read: it becomes the newest, also for the next run.
    void used(const std::string& folder, const std::string& name) {
        std::lock_guard lock(mu_);
        scan(folder);
        auto it = where_.find(name);
        if (it == where_.end()) return;
        order_.splice(order_.end(), order_, it->second);
        ::utimensat(AT_FDCWD, (folder_ + "/" + name).c_str(), nullptr, 0);
    }
    void forgot(const std::string& folder, const std::string& name) {
        std::lock_guard lock(mu_);
        if (folder == folder_) drop(name);
    }
    // The folder was emptied or another one is in use: read it again when next needed.
    void invalidate() {
        std::lock_guard lock(mu_);
        folder_.clear();
    }

private:
    struct File {
        std::string name;
        long long bytes;
    };
    void drop(const std::string& name) {
        auto it = where_.find(name);
        if (it == where_.end()) return;
        total_ -= it->second->bytes;
        order_.erase(it->second);
        where_.erase(it);
    }
    void scan(const std::string& folder) {
        if (folder == folder_) return;
        folder_ = folder;
        order_.clear();
        where_.clear();
        total_ = 0;
        std::vector<std::pair<std::filesystem::file_time_type, File>> found;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code fe;
            if (!it->is_regular_file(fe)) continue;
            auto size = it->file_size(fe);
            if (fe) continue;
            auto when = it->last_write_time(fe);
            found.push_back({when, {it->path().filename().string(), static_cast<long long>(size)}});
        }
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& f : found) {
            total_ += f.second.bytes;
            order_.push_back(std::move(f.second));
            where_[order_.back().name] = std::prev(order_.end());
        }
    }
    mutable std::mutex mu_;
    long long limit_ = ImageLoader::kDefaultDiskLimit;
    std::string folder_;
    std::list<File> order_;
    std::unordered_map<std::string, std::list<File>::iterator> where_;
    long long total_ = 0;
};

std::string fileNameOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// No view shows a picture larger than the screen: decoded no larger than
// that, a huge picture costs what a full-screen one does. Read on the main thread.
int pictureSideLimit() {
    const Size screen = Screen::size();
    return static_cast<int>(std::ceil(std::max(screen.width, screen.height) * Screen::scale()));
}

// A cached file read and decoded (no larger than maxSide); a broken one is
// dropped and fetched again next time.
ImagePtr readCached(const std::string& path, int maxSide) {
    std::string bytes;
    if (!readFile(path, bytes)) return nullptr;
    auto image = decodeImage(bytes, 1, maxSide);
    if (!image) {
        removeFile(path);
        DiskBudget::shared().forgot(folderOf(path), fileNameOf(path));
        return nullptr;
    }
    DiskBudget::shared().used(folderOf(path), fileNameOf(path));
    return image;
}

// A few threads that read and decode pictures, so the main thread never waits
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
            // A screen asks for several pictures at once: they decode side by side.
            if (!stopping_ && waiting_ == 0 && threads_.size() < maxThreads()) {
                try {
                    threads_.emplace_back([this] { work(); });
                } catch (const std::system_error&) {
                }
            }
            if (!threads_.empty() && !stopping_) {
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
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(mu_);
            stopping_ = true;
            ready_.notify_all();
            threads.swap(threads_);
        }
        for (auto& t : threads)
            if (t.joinable()) t.join();
    }

private:
    struct Job {
        std::function<ImagePtr()> work;
        std::function<void(ImagePtr)> result;
    };

    // Two at most: a screen's pictures arrive no sooner with more, and each
    // thread more costs its set-up and memory.
    static size_t maxThreads() {
        static const unsigned cores = std::thread::hardware_concurrency();  // read from the system each time
        return std::clamp<size_t>(cores > 1 ? cores - 1 : 1, 1, 2);
    }

    void work() {
        std::unique_lock<std::mutex> lock(mu_);
        for (;;) {
            ++waiting_;
            ready_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            --waiting_;
            if (jobs_.empty()) break;
            Job job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            ImagePtr image = stopping_ ? nullptr : job.work();
            if (image) image->prepareForDrawing();  // here rather than at its first draw on the main thread
            auto& rl = RunLoop::main();
            rl.post([result = std::move(job.result), image] { result(image); });
            rl.endWork();
            lock.lock();
        }
    }

    std::mutex mu_;
    std::condition_variable ready_;
    std::deque<Job> jobs_;
    std::vector<std::thread> threads_;
    int waiting_ = 0;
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

void decodeOffMainThread(std::function<ImagePtr()> job, std::function<void(ImagePtr)> result) {
    decoder().run(std::move(job), std::move(result));
}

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
    // Surfaces are counted by the pictures as they are drawn, so this stays
    // current without visiting every entry.
    long long drawn = drawn_->load();
    return memoryBytes_ + static_cast<size_t>(drawn > 0 ? drawn : 0);
}

void ImageLoader::trim() {
    // The newest picture stays even when it alone is over the limit: it is on screen.
    while (lru_.size() > 1 && memoryBytes() > memoryLimit_) {
        auto& oldest = lru_.back();
        memoryBytes_ -= oldest.cost;
        oldest.image->countDrawBytesIn(nullptr);
        index_.erase(oldest.url);
        lru_.pop_back();
    }
}

void ImageLoader::remember(const std::string& url, ImagePtr image) {
    if (!image) return;
    if (auto it = index_.find(url); it != index_.end()) {
        memoryBytes_ -= it->second->cost;
        if (it->second->image != image) it->second->image->countDrawBytesIn(nullptr);
        lru_.erase(it->second);
    }
    const size_t cost = pixelCostOf(image);
    image->countDrawBytesIn(drawn_);
    lru_.push_front({url, std::move(image), cost});
    memoryBytes_ += cost;
    index_[url] = lru_.begin();
    trim();
}

ImagePtr ImageLoader::cachedImage(const std::string& url) {
    if (auto it = index_.find(url); it != index_.end()) {
        lru_.splice(lru_.begin(), lru_, it->second);
        ImagePtr image = it->second->image;
        trim();
        return image;
    }
    auto image = readCached(diskPathFor(url), pictureSideLimit());
    if (!image) return nullptr;
    remember(url, image);
    return image;
}

bool ImageLoader::wouldReadFromDisk(const std::string& url) const {
    if (index_.count(url) || waiting_.count(url)) return false;
    struct stat st {};
    return ::stat(diskPathFor(url).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void ImageLoader::setDiskLimit(long long bytes) { DiskBudget::shared().setLimit(bytes); }

long long ImageLoader::diskLimit() const { return DiskBudget::shared().limit(); }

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
        RunLoop::main().post([image = it->second->image, completion] {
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
        [path, side]() -> ImagePtr { return readCached(path, side); },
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
            // The configured server's pictures come with the application's
            // session, as its pages do (a picture only its owner may see
            // needs it); no other host ever gets it. Pictures may move (a
            // CDN's redirect): the session is not sent on to another host.
            if (std::string cookie = pageCookieFor(url); !cookie.empty()) req.headers.emplace_back("Cookie", std::move(cookie));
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
                            if (writeFileAtomically(path, *body))
                                DiskBudget::shared().wrote(folder, fileNameOf(path), static_cast<long long>(body->size()));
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
    // Pictures still held elsewhere count into the old tally from now on.
    drawn_ = std::make_shared<std::atomic<long long>>(0);
}

void ImageLoader::clearDisk() {
    clearDirectory(diskCacheDirectory());
    DiskBudget::shared().invalidate();
}

long long ImageLoader::diskCacheSize() const { return directorySize(diskCacheDirectory()); }

namespace {
void forgetViewsWaitingToShow();
}  // namespace

void ImageLoader::reset() {
    clearMemory();
    waiting_.clear();
    forgetViewsWaitingToShow();
    fetches_ = 0;
    memoryLimit_ = kDefaultMemoryLimit;
    DiskBudget::shared().setLimit(kDefaultDiskLimit);
    DiskBudget::shared().invalidate();
    ++generation_;
}

namespace {
// The address each image view last asked for: a reused cell must not show the
// picture of the row it showed before.
std::unordered_map<const ImageView*, std::string>& wantedAddress() {
    static std::unordered_map<const ImageView*, std::string> m;
    return m;
}
// The same for a button's states: a picture set by hand meanwhile wins.
std::map<std::pair<const Button*, unsigned>, std::string>& wantedButtonAddress() {
    static std::map<std::pair<const Button*, unsigned>, std::string> m;
    return m;
}
}  // namespace

namespace {

// Whether any of the view shows in its window: no hidden or clear view on
// the way up, and some of it inside the window and every clipping view above.
bool showsOnScreen(const View& view, const View& window) {
    Rect r = view.convertRect(view.bounds(), &window);
    r = r.intersection(window.bounds());
    for (ViewPtr v = view.superview(); v && !r.isEmpty(); v = v->superview()) {
        if (v->isHidden() || v->alpha() < 0.01) return false;
        if (v->clipsToBounds() && v.get() != &window) r = r.intersection(v->convertRect(v->bounds(), &window));
    }
    return !view.isHidden() && view.alpha() >= 0.01 && !r.isEmpty();
}

// Pictures in the disk cache for views in a window but not on screen (a
// pane beside the one shown, rows below the visible ones) wait until the
// view shows: they are neither read nor decoded before. One not there is
// fetched at once, as the screens expect of neighbouring pages. Looked at
// the end of every run-loop turn, so what a turn scrolled into view starts
// loading before the loop is idle.
struct Waiting {
    std::weak_ptr<ImageView> view;
    std::string url;
    ImagePtr failed;
    bool onDisk = false;  // found there once: not looked for again each turn
};

std::vector<Waiting>& waitingToShow() {
    static auto* w = new std::vector<Waiting>;
    return *w;
}

void forgetViewsWaitingToShow() { waitingToShow().clear(); }

void startLoading(const std::shared_ptr<ImageView>& view, const std::string& url, ImagePtr failed) {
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

void startThoseShown() {
    auto& waiting = waitingToShow();
    if (waiting.empty()) return;
    std::vector<Waiting> all;
    all.swap(waiting);
    for (auto& w : all) {
        auto v = w.view.lock();
        if (!v) continue;
        auto it = wantedAddress().find(v.get());
        if (it == wantedAddress().end() || it->second != w.url) continue;  // it asked for another since
        // A view in no window loads at once: nothing tells when it would show.
        auto window = v->window();
        if (!window || showsOnScreen(*v, *window) || !(w.onDisk || ImageLoader::shared().wouldReadFromDisk(w.url))) {
            startLoading(v, w.url, w.failed);
            continue;
        }
        w.onDisk = true;
        waiting.push_back(std::move(w));
    }
}

}  // namespace

void setImageWithURL(const std::shared_ptr<ImageView>& view, const std::string& url, ImagePtr placeholder,
                     ImagePtr failed) {
    if (!view) return;
    view->setImage(placeholder);
    wantedAddress()[view.get()] = url;
    static const bool observing = [] {
        RunLoop::main().addTurnObserver(startThoseShown);
        return true;
    }();
    (void)observing;
    // Looked at when this turn ends, once the view has its place.
    waitingToShow().push_back({view, url, std::move(failed)});
}

void setButtonImageWithURL(const std::shared_ptr<Button>& button, const std::string& url, unsigned state,
                           ImagePtr placeholder) {
    if (!button) return;
    if (placeholder) button->setImage(placeholder, state);
    const std::pair<const Button*, unsigned> key{button.get(), state};
    wantedButtonAddress()[key] = url;
    std::weak_ptr<Button> weak = button;
    ImageLoader::shared().load(url, [weak, state, key, url](ImagePtr image) {
        auto it = wantedButtonAddress().find(key);
        if (it == wantedButtonAddress().end() || it->second != url) return;  // asked for another, or cancelled
        auto b = weak.lock();
        if (!b) return wantedButtonAddress().erase(it), void();
        wantedButtonAddress().erase(it);
        if (image) b->setImage(image, state);
    });
}

void cancelImageWithURL(const View* view) {
    if (auto image = dynamic_cast<const ImageView*>(view)) wantedAddress().erase(image);
    if (auto button = dynamic_cast<const Button*>(view)) {
        auto& buttons = wantedButtonAddress();
        for (auto it = buttons.lower_bound({button, 0}); it != buttons.end() && it->first.first == button;)
            it = buttons.erase(it);
    }
}

}  // namespace plat

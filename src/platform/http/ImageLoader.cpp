#include "platform/http/ImageLoader.h"

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/RunLoop.h"
#include "platform/http/HttpClient.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"

namespace plat {

ImageLoader& ImageLoader::shared() {
    static ImageLoader loader;
    return loader;
}

std::string ImageLoader::diskCacheDirectory() const { return AppDirs::caches() + "/images"; }

std::string ImageLoader::diskPathFor(const std::string& url) const { return diskCacheDirectory() + "/" + md5Hex(url); }

void ImageLoader::remember(const std::string& url, ImagePtr image) {
    if (!image) return;
    if (auto it = index_.find(url); it != index_.end()) lru_.erase(it->second);
    lru_.emplace_front(url, std::move(image));
    index_[url] = lru_.begin();
    while (lru_.size() > memoryLimit_) {
        index_.erase(lru_.back().first);
        lru_.pop_back();
    }
}

ImagePtr ImageLoader::cachedImage(const std::string& url) {
    if (auto it = index_.find(url); it != index_.end()) {
        lru_.splice(lru_.begin(), lru_, it->second);
        return it->second->second;
    }
    std::string bytes;
    if (!readFile(diskPathFor(url), bytes)) return nullptr;
    auto image = decodeImage(bytes);
    if (!image) {
        removeFile(diskPathFor(url));  // a broken file is fetched again next time
        return nullptr;
    }
    remember(url, image);
    return image;
}

void ImageLoader::load(const std::string& url, Completion completion) {
    if (auto image = cachedImage(url)) {
        RunLoop::main().post([image, completion] {
            if (completion) completion(image);
        });
        return;
    }
    auto& queue = waiting_[url];
    queue.push_back(std::move(completion));
    if (queue.size() > 1) return;  // a fetch for this address is under way
    ++fetches_;
    HttpRequest req;
    req.method = "GET";
    req.url = url;
    req.timeoutSeconds = 30;
    HttpClient::send(std::move(req), [this, url](HttpResponse response) {
        ImagePtr image;
        if (response.ok()) {
            image = decodeImage(response.body);
            if (image) {
                makeDirectories(diskCacheDirectory());
                writeFileAtomically(diskPathFor(url), response.body);
                remember(url, image);
            }
        }
        auto callbacks = std::move(waiting_[url]);
        waiting_.erase(url);
        for (auto& cb : callbacks)
            if (cb) cb(image);
    });
}

void ImageLoader::clearMemory() {
    lru_.clear();
    index_.clear();
}

void ImageLoader::clearDisk() { clearDirectory(diskCacheDirectory()); }

long long ImageLoader::diskCacheSize() const { return directorySize(diskCacheDirectory()); }

void ImageLoader::reset() {
    clearMemory();
    waiting_.clear();
    fetches_ = 0;
}

namespace {
// The address each image view last asked for: a reused cell must not show the
// picture of the row it showed before.
std::unordered_map<const ImageView*, std::string>& wantedAddress() {
    static std::unordered_map<const ImageView*, std::string> m;
    return m;
}
}  // namespace

void setImageWithURL(const std::shared_ptr<ImageView>& view, const std::string& url, ImagePtr placeholder) {
    if (!view) return;
    view->setImage(placeholder);
    wantedAddress()[view.get()] = url;
    std::weak_ptr<ImageView> weak = view;
    ImageLoader::shared().load(url, [weak, url](ImagePtr image) {
        auto v = weak.lock();
        if (!v) return;
        auto it = wantedAddress().find(v.get());
        if (it == wantedAddress().end() || it->second != url) return;
        wantedAddress().erase(it);
        if (image) v->setImage(image);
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

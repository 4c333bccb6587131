#pragma once
// Pictures by address, with a memory cache and a disk cache under
// Library/Caches/images. Disk files are named by the MD5 of the address, never
// by the address itself, so no address can reach outside that folder.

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

class ImageLoader {
public:
    using Completion = std::function<void(ImagePtr image)>;  // nullptr on failure
    static ImageLoader& shared();

    // From memory, then disk, then the network; the completion always runs
    // later on the main run loop. Requests for one address share one fetch.
    void load(const std::string& url, Completion completion);
    // Memory or disk only, at once.
    ImagePtr cachedImage(const std::string& url);

    void clearMemory();
    void clearDisk();
    long long diskCacheSize() const;
    std::string diskCacheDirectory() const;
    std::string diskPathFor(const std::string& url) const;
    void setMemoryLimit(size_t images) { memoryLimit_ = images; }
    size_t fetchCount() const { return fetches_; }
    void reset();

private:
    void remember(const std::string& url, ImagePtr image);
    std::list<std::pair<std::string, ImagePtr>> lru_;
    std::unordered_map<std::string, std::list<std::pair<std::string, ImagePtr>>::iterator> index_;
    std::map<std::string, std::vector<Completion>> waiting_;
    size_t memoryLimit_ = 200;
    size_t fetches_ = 0;
};

// The placeholder at once, the picture when it arrives (if the view still
// wants that address).
void setImageWithURL(const std::shared_ptr<ImageView>& view, const std::string& url, ImagePtr placeholder = nullptr);
void setButtonImageWithURL(const std::shared_ptr<Button>& button, const std::string& url, unsigned state,
                           ImagePtr placeholder = nullptr);

}  // namespace plat

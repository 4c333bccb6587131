#include "screenkit/NibParts.h"

#include <map>
#include <mutex>

#include "platform/ui/Control.h"
#include "platform/ui/Nib.h"

namespace {

struct Parts {
    std::mutex mu;
    std::map<std::string, std::map<int64_t, NibParts::Builder>> nibs;
};

Parts& parts() {
    static Parts p;
    return p;
}

}  // namespace

void NibParts::add(const std::string& nibName, int64_t tag, Builder builder) {
    auto& p = parts();
    {
        std::lock_guard lock(p.mu);
        p.nibs[nibName][tag] = std::move(builder);
    }
    plat::registerNib(nibName, [nibName] {
        std::map<int64_t, Builder> builders;
        {
            auto& all = parts();
            std::lock_guard lock(all.mu);
            builders = all.nibs[nibName];
        }
        std::vector<plat::ViewPtr> out;
        for (auto& [tag, build] : builders)
            if (build) out.push_back(build());
        return out;
    });
}

bool NibParts::has(const std::string& nibName, int64_t tag) {
    auto& p = parts();
    std::lock_guard lock(p.mu);
    auto it = p.nibs.find(nibName);
    return it != p.nibs.end() && it->second.count(tag) != 0;
}

namespace myxib {

static plat::ViewPtr buildPhotoSlot() {
    auto slot = std::make_shared<plat::View>(plat::Rect{0, 0, 90, 90});
    slot->setTag(kPhotoSlotTag);
    auto photo = std::make_shared<plat::Button>(plat::Rect{0, 0, 90, 90});
    photo->setTag(kSlotPhotoButtonTag);
    slot->addSubview(photo);
    auto del = std::make_shared<plat::Button>(plat::Rect{66, 0, 24, 24});
    del->setTag(kSlotDeleteButtonTag);
    slot->addSubview(del);
    return slot;
}

plat::ViewPtr loadPhotoSlot() {
    if (!NibParts::has("MyXIB", kPhotoSlotTag)) NibParts::add("MyXIB", kPhotoSlotTag, buildPhotoSlot);
    for (const auto& v : plat::loadNib("MyXIB"))
        if (v && v->tag() == kPhotoSlotTag) return v;
    return buildPhotoSlot();
}

}  // namespace myxib

/*
 * Keeps a table of view builders by nib name and tag behind one mutex, and registers with the
 * platform a function that turns a nib's entries into its top-level views. The photo slot and the
 * date sheet are two such parts. Both ask has before add, so a part already there under their tag
 * is kept, and the slot is then picked out of the loaded nib by its tag.
 */
#include "screenkit/NibParts.h"

#include <map>
#include <mutex>

#include "platform/ui/Control.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Window.h"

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
        // The lock ends with this block, so registerNib runs without it.
        std::lock_guard lock(p.mu);
        p.nibs[nibName][tag] = std::move(builder);
    }
    plat::registerNib(nibName, [nibName] {
        std::map<int64_t, Builder> builders;
        {
            auto& all = parts();
            std::lock_guard lock(all.mu);
            // The builders are copied out and run after the lock is released. The mutex is not
            // recursive, so a builder that itself called has or add under the lock would deadlock.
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
    // Reached when the loaded nib gives no view with the slot's tag; the caller still gets a slot.
    return buildPhotoSlot();
}

}  // namespace myxib

namespace customerservice {

plat::ViewPtr buildDateSheet() {
    using namespace plat;
    const Size screen = Screen::size();
    const double W = screen.width, H = screen.height;
    auto sheet = std::make_shared<View>(Rect{0, 0, W, H});
    sheet->setTag(kDateSheetTag);
    auto shade = std::make_shared<View>(Rect{0, 0, W, H});
    shade->setBackgroundColor(Color::black().withAlpha(0.4));
    sheet->addSubview(shade);
    // The bar's 40 and the picker's 216 make up the 256 taken from the foot: on a screen 800 high
    // the bar runs from 544 to 584 and the picker from 584 to 800.
    auto bar = std::make_shared<View>(Rect{0, H - 256, W, 40});
    bar->setBackgroundColor(Color::rgb(239, 239, 239));
    sheet->addSubview(bar);
    // The buttons are the sheet's own children, so a form may lay them out anew.
    auto cancel = std::make_shared<Button>(Rect{0, H - 256, 70, 40});
    cancel->setTag(kCancelTag);
    cancel->setTitle("取消");
    cancel->setTitleColor(Color::rgb(0, 156, 255));
    sheet->addSubview(cancel);
    auto confirm = std::make_shared<Button>(Rect{W - 70, H - 256, 70, 40});
    confirm->setTag(kConfirmTag);
    confirm->setTitle("确定");
    confirm->setTitleColor(Color::rgb(0, 156, 255));
    sheet->addSubview(confirm);
    auto picker = std::make_shared<DatePicker>(Rect{0, H - 216, W, 216});
    picker->setTag(kDatePickerTag);
    sheet->addSubview(picker);
    return sheet;
}

void registerDateSheet() {
    if (!NibParts::has("CustomerService", kDateSheetTag)) NibParts::add("CustomerService", kDateSheetTag, buildDateSheet);
}

}  // namespace customerservice

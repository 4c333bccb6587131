#include "platform/ui/MenuController.h"

#include <algorithm>

#include "platform/ui/Control.h"
#include "platform/ui/ViewController.h"

namespace plat {

MenuController& MenuController::sharedMenuController() {
    static MenuController m;
    return m;
}

void MenuController::setMenuItems(std::vector<MenuItemPtr> items) {
    items_ = std::move(items);
    if (items_.empty()) setMenuVisible(false, false);
}

void MenuController::setTargetRect(Rect rect, const ViewPtr& view) {
    target_ = rect;
    targetView_ = view;
}

bool MenuController::isMenuVisible() const {
    auto v = view_.lock();
    return v && v->superview();
}

void MenuController::setMenuVisible(bool visible, bool) {
    if (auto old = view_.lock()) old->removeFromSuperview();
    view_.reset();
    auto target = targetView_.lock();
    if (!visible || items_.empty() || !target) return;
    // The screen's root view holds the bar, so it goes with the screen.
    ViewPtr host;
    if (auto vc = target->owningViewController()) host = vc->view();
    if (!host) {
        host = target;
        while (auto up = host->superview()) host = up;
    }
    const Rect at = target->convertRect(target_, host);
    const double w = kItemWidth * double(items_.size()), h = kHeight;
    const double x = std::clamp(at.x() + at.width() / 2 - w / 2, 5.0, std::max(5.0, host->W() - w - 5));
    // Above the target, below the status bar; below the target when there is no room above.
    double y = at.y() - h - 4;
    if (y < 20) y = at.y() + at.height() + 4;
    auto bar = std::make_shared<View>(Rect{x, y, w, h});
    bar->setBackgroundColor(Color::white(0.1, 0.9));
    bar->setCornerRadius(6);
    bar->accessibilityIdentifier = "editMenu";
    double bx = 0;
    for (const auto& item : items_) {
        auto b = std::make_shared<Button>(Rect{bx, 0, kItemWidth, h});
        b->setTitle(item->title);
        b->setTitleColor(Color::white());
        b->titleLabel()->font = Font::system(15);
        std::weak_ptr<MenuItem> weak = item;
        b->addTarget(
            [this, weak](const ViewPtr&) {
                auto it = weak.lock();
                setMenuVisible(false, true);
                if (it && it->action) it->action();
            },
            TouchUpInside);
        bar->addSubview(b);
        bx += kItemWidth;
    }
    // Shown at once, animated or not: a bar still fading in would not take a tap.
    host->addSubview(bar);
    view_ = bar;
}

void MenuController::touchBegan(const View* hit) {
    auto bar = view_.lock();
    if (!bar || (hit && (hit == bar.get() || hit->isDescendantOf(bar.get())))) return;
    setMenuVisible(false, false);
}

void MenuController::contentScrolled(const View& scroller) {
    auto bar = view_.lock();
    if (!bar) return;
    auto target = targetView_.lock();
    // The bar stays where it was put: with its target moved, it would point at another row.
    if (!target || target.get() == &scroller || target->isDescendantOf(&scroller)) setMenuVisible(false, false);
}

void MenuController::resetForTests() {
    setMenuVisible(false, false);
    items_.clear();
    targetView_.reset();
    target_ = {};
}

}  // namespace plat

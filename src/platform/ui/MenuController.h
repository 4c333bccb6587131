#pragma once
// The shared edit menu: a dark bar of item buttons shown over a target
// rectangle, in the root view of the screen that holds the target. A tap on
// an item closes the menu and runs the item's action; a menu left with no
// items closes too, and so does one whose finger acts elsewhere (a touch
// off the bar, or its target scrolled away from under it).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace plat {

struct MenuItem {
    MenuItem(std::string title, std::function<void()> action) : title(std::move(title)), action(std::move(action)) {}
    std::string title;
    std::function<void()> action;
};
using MenuItemPtr = std::shared_ptr<MenuItem>;

class MenuController {
public:
    static MenuController& sharedMenuController();
    static constexpr double kItemWidth = 60, kHeight = 36;

    const std::vector<MenuItemPtr>& menuItems() const { return items_; }
    void setMenuItems(std::vector<MenuItemPtr> items);
    // The rectangle, in `view`'s coordinates, the menu points at.
    void setTargetRect(Rect rect, const ViewPtr& view);
    // Shown above the target where there is room, else below it.
    void setMenuVisible(bool visible, bool animated);
    bool isMenuVisible() const;
    // The bar while shown ("editMenu").
    ViewPtr menuView() const { return view_.lock(); }
    // The window saw a touch begin on `hit` (null: on nothing).
    void touchBegan(const View* hit);
    // A scroll view moved its content: the menu goes when its target is in it.
    void contentScrolled(const View& scroller);
    void resetForTests();

private:
    std::vector<MenuItemPtr> items_;
    Rect target_;
    std::weak_ptr<View> targetView_;
    std::weak_ptr<View> view_;
};

}  // namespace plat

/*
 * Offers pages a push helper and keyboard observers whose handlers hold the page weakly, so a late
 * notice finds no page and ends there.
 */
#pragma once

#include <memory>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ViewController.h"

namespace earlier::pageparts {

void pushBare(plat::ViewController& from, const plat::ViewControllerPtr& next);

template <class Page>
void observeKeyboard(Page* page) {
    // The page must already belong to a shared_ptr, or the handlers never find it.
    auto owner = page->weak_from_this().lock();
    std::weak_ptr<Page> weak = std::static_pointer_cast<Page>(owner);
    auto& center = plat::NotificationCenter::defaultCenter();
    center.addObserver(owner, plat::kKeyboardWillChangeFrameNotification, [weak](const plat::Notification&) {
        if (auto me = weak.lock()) me->keyboardWillChangeFrame();
    });
    center.addObserver(owner, plat::kKeyboardWillHideNotification, [weak](const plat::Notification&) {
        if (auto me = weak.lock()) me->hideKeyboard();
    });
}

}  // namespace earlier::pageparts

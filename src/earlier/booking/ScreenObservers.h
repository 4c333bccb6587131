/*
 * Subscribes a screen to a named notification without the stored callback keeping that screen
 * alive. The screen must already be owned by a shared_ptr, so observe cannot be called from its
 * constructor.
 */
#pragma once
// Screens that listen for a notification while they are alive, by name.

#include <memory>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ViewController.h"

#include "platform/foundation/NotificationCenter.h"

namespace earlier::observers {

template <class Screen>
void observe(Screen* screen, const char* name, void (Screen::*handler)(const plat::Notification&)) {
    auto& center = plat::NotificationCenter::defaultCenter();
    // Dropping an earlier registration first keeps a repeated observe from running the handler
    // twice.
    center.removeObserver(static_cast<const plat::ViewController*>(screen), name);
    std::weak_ptr<plat::ViewController> weak = screen->weak_from_this();
    center.addObserver(screen->shared_from_this(), name, [weak, handler](const plat::Notification& n) {
        // The lock fails once the screen is gone, and the notification is then ignored.
        if (auto me = std::static_pointer_cast<Screen>(weak.lock())) ((*me).*handler)(n);
    });
}

void stopObserving(plat::ViewController* screen, const char* name);

}  // namespace earlier::observers

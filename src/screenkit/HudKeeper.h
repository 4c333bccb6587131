#pragma once
// The progress indicator a screen keeps while it waits (showHudInView / hideHud).

#include <memory>
#include <string>

#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/View.h"

// The indicator a screen keeps (showHudInView / hideHud).
class HudKeeper {
public:
    void showHudInView(const plat::ViewPtr& view, const std::string& hint);
    void hideHud();
    std::shared_ptr<plat::ProgressIndicator> HUD;
};

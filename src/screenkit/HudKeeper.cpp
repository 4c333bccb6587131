/*
 * Puts a progress indicator with a hint over a view and keeps it so that hideHud can close it.
 */
#include "screenkit/HudKeeper.h"

using namespace plat;

void HudKeeper::showHudInView(const ViewPtr& view, const std::string& hint) {
    if (!view) return;
    HUD = ProgressIndicator::showOn(view, true);
    HUD->labelText = hint;
    HUD->removeFromSuperViewOnHide = true;
    HUD->setNeedsLayout();
}

void HudKeeper::hideHud() {
    if (HUD) HUD->hide(true);
}

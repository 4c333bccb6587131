#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Control.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "screenkit/AccountForms.h"
#include "screenkit/YTBaseViewController.h"

namespace earlier {

// "+<code>  <chinese>" of the stored country, or the prompt to choose one.
std::string regionTitle();

// An edit of a field capped at `cap` characters: deleting is always allowed,
// typing or pasting only where the edit starts before the cap.
bool cappedEditAllowed(plat::Range range, const std::string& replacement, size_t cap);

// Shared by the screens: show or hide a secret field by its toggle.
void toggleSecret(plat::TextField& field, plat::Button& toggle);

}  // namespace earlier

namespace earlier::entry {

template <class T>
std::shared_ptr<T> at(plat::View& root, int64_t tag) {
    return account::viewAt<T>(root, tag);
}

void setUpEntry(plat::TextField& f, const std::shared_ptr<plat::TextFieldDelegate>& delegate, bool numbers);

// The picture behind a screen, filling the view.
void addBackground(plat::View& root, const std::string& name);

// The nib page sized to the view, its background clear.
plat::ViewPtr addPage(plat::View& parent, int32_t tag, plat::Rect frame);

// The screens' see-through bar: back, the title in white.
plat::ViewPtr clearBar(YTBaseViewController& screen, const std::string& title);

std::string fieldText(const std::shared_ptr<plat::TextField>& f);

std::shared_ptr<plat::Timer> weakTimer(const std::shared_ptr<plat::ViewController>& screen, double interval,
                                 std::function<void(plat::ViewController&)> tick);

void stop(std::shared_ptr<plat::Timer>& t);

void recoveryLook(YTBaseViewController& screen, int32_t pageTag, plat::ViewPtr& pageOut);

}  // namespace earlier::entry

/*
 * Shared building blocks for the order screens: views are created, added to the given parent and
 * returned, so a caller can still set an identifier, a tag or an action on them. Positions are in
 * the parent's own coordinates.
 */
#pragma once

#include <string>

#include "platform/automation/ScreenDirectory.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

namespace earlier::orders {

// Pushes onto the screen's navigation stack, where it has one.
void push(plat::ViewController& from, const plat::ViewControllerPtr& vc);

// A label or a white-titled button added to the view.
plat::LabelPtr makeLabel(const plat::ViewPtr& in, plat::Rect r, const plat::Font& font, plat::Color color,
                         const std::string& text, plat::TextAlignment align = plat::TextAlignment::Left);

// Returns the button without any action, so the caller has to add a target. The title's font is
// left as the button sets it.
plat::ButtonPtr makeButton(const plat::ViewPtr& in, plat::Rect r, const std::string& title, plat::Color background);

}  // namespace earlier::orders

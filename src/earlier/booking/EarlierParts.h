#pragma once
// What the first-generation booking screens share: their nib views, badge
// labels, avatars, dates of server milliseconds and small text rules.

#include <string>

#include "platform/foundation/Value.h"
#include "platform/media/Image.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextMeasure.h"

namespace earlier::parts {

// Registers the views of "HomeXIB", "MyXIB", "ChoiceXIB" and "CustomerService"
// these screens load by tag (once).
void registerHomeParts();

// The brown badge label of the first-generation pages.
plat::LabelPtr badgeLabel(plat::Rect frame, const std::string& text);
void styleBadge(const plat::LabelPtr& label, const std::string& text);
// The address, or "me_pass_img1" when there is none.
void loadAvatar(const plat::ImageViewPtr& view, const std::string& address);
// A JSON text (or an object already) read as a value; null when unreadable.
plat::Value parsedJson(const plat::Value& v);
bool favouriteListContains(const std::string& list, const std::string& uid);
// Server milliseconds, whole seconds kept, as "MM月dd日 HH:mm".
std::string commentDate(const plat::Value& millis);
std::string dayOfMillis(const plat::Value& millis, const char* pattern);
// First three, "****", last four; short numbers are masked whole.
std::string maskedPhone(const std::string& phone);
// A resource image by name, or null when there is no such image.
plat::ImagePtr imageNamedOrNull(const std::string& name);
// The picture of that name; where the bundle lacks it, one of the pictures
// it has that plays the same part (named in the table of EarlierParts.cpp),
// or null.
plat::ImagePtr picture(const std::string& name);
// The button shows the picture, or the title where the bundle has no picture.
void iconButton(const std::shared_ptr<plat::Button>& button, const std::string& name, const std::string& title,
                plat::Color color);
void appendRun(plat::AttributedString& a, const std::string& text, const plat::Font& font, plat::Color color);
// "yyyyMMdd" as another pattern ("" when it is not a day).
std::string dayKeyAs(const std::string& key, const char* pattern);

}  // namespace earlier::parts

#pragma once
// What the first-generation booking screens share: their nib views, badge
// labels, avatars, dates of server milliseconds and small text rules.

#include <memory>
#include <string>

#include "net/RQHttpKit.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Cents.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/Image.h"
#include "platform/services/AlipayClient.h"
#include "platform/services/WeChatClient.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/PullRefresh.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/WebView.h"

namespace earlier::parts {

// Registers the views of "HomeXIB", "MyXIB", "ChoiceXIB" and "CustomerService"
// these screens load by tag (once).
void registerHomeParts();

// The brown badge label of the first-generation pages.
plat::LabelPtr badgeLabel(plat::Rect frame, const std::string& text);

void styleBadge(const plat::LabelPtr& label, const std::string& text);

// A one-line label of the system font.
plat::LabelPtr plainLabel(plat::Rect frame, const std::string& text, double size,
                          plat::Color color = plat::Color::black(),
                          plat::TextAlignment align = plat::TextAlignment::Left);

// A rounded button with a white title and border.
plat::ButtonPtr roundButton(plat::Rect frame, const std::string& title, plat::Color background);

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

// A picture half as large again as the view, in a still scroll view filling it,
// for driftPicture to move; returns the scroll view.
std::shared_ptr<plat::ScrollView> addDriftingPicture(const plat::ViewPtr& in, plat::ImageViewPtr& picture);

// One tick of a header picture drifting in its scroll view: down-right, up,
// down-left, up, round again; takes the leg (1 to 4) and returns the next.
int driftPicture(plat::ScrollView& sv, const plat::View& picture, int leg);

}  // namespace earlier::parts

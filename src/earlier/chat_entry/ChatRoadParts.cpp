/*
 * Building blocks for the chat road pages. The layout helpers create a view, add it to the parent
 * they are given and return the view, or the y where the next piece can start. Record fields pass
 * through text on their way to a label or an image address. For moving on, neighbour makes a page
 * by class name and push shows it.
 */
#include "earlier/chat_entry/ChatRoadParts.h"

#include <memory>
#include <string>

#include "platform/automation/ScreenDirectory.h"
#include "platform/foundation/Value.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;

namespace earlier::roadparts {

// A number or other non-string value comes out as its description, and null as an empty string.
std::string text(const Value& v) { return v.isString() ? v.stringValue() : (v.isNull() ? "" : v.description()); }

LabelPtr whiteLabel(View& parent, Rect frame, const std::string& t, double size) {
    auto l = std::make_shared<Label>(frame);
    l->setText(t);
    l->textColor = Color::white();
    l->textAlignment = TextAlignment::Center;
    l->font = Font::system(size);
    parent.addSubview(l);
    return l;
}

// The guide's round avatar over the bar's bottom edge, and the name below.
double addGuideHead(ScrollView& scroll, const Value& guide, double W) {
    auto avatar = std::make_shared<ImageView>(Rect{(W - 80) / 2, YTBaseViewController::kBarHeight - 10, 80, 80});
    avatar->setContentMode(ContentMode::ScaleAspectFill);
    avatar->setBorderWidth(1.5);
    avatar->setBorderColor(Color::white());
    avatar->setCornerRadius(40);
    avatar->setClipsToBounds(true);
    const std::string icon = text(guide["icon"]);
    if (!icon.empty()) setImageWithURL(avatar, icon);
    scroll.addSubview(avatar);
    auto name = whiteLabel(scroll, {0, avatar->endY() + 10, W, 20}, text(guide["realName"]), 17);
    // The avatar starts at kBarHeight - 10 and is 80 high; a gap of 10 and a name of 20 follow, so
    // the result is kBarHeight + 100.
    return name->endY();
}

// A speech box with its text inset 20 left and right, 10 top and bottom.
ViewPtr speechBox(View& parent, Rect frame, const std::string& picture, const std::string& t) {
    auto box = std::make_shared<ImageView>(frame);
    box->setImage(imageNamed(picture));
    box->setContentMode(ContentMode::ScaleToFill);
    parent.addSubview(box);
    auto l = std::make_shared<Label>(Rect{20, 10, frame.width() - 40, frame.height() - 20});
    l->setText(t);
    l->font = Font::system(12);
    l->numberOfLines = 0;
    box->addSubview(l);
    return box;
}

void push(ViewController& from, const ViewControllerPtr& vc) {
    // Outside a navigation stack nothing happens, and the caller is not told.
    if (auto nav = from.navigationController()) nav->pushViewController(vc, true);
}

// A screen another area builds, when that area has made it known.
ViewControllerPtr neighbour(const std::string& cls, const Value& inputs) {
    std::string error;
    auto vc = ScreenDirectory::make(cls, inputs, error);
    // The reason is only logged; the null still goes back, so a caller has to test the result
    // before pushing it.
    if (!vc) std::fprintf(stderr, "chat road: %s is not available (%s)\n", cls.c_str(), error.c_str());
    return vc;
}

}  // namespace earlier::roadparts

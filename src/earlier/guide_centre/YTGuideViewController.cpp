/*
 * Builds a six-row menu and opens the screen that belongs to the row tapped. viewDidLoad() goes
 * through a table of tags, pictures and titles, loads a copy of one row layout for each entry and
 * gives its button the entry's tag. GuideCilck() then switches on that tag, so the table and the
 * switch must list the same rows. The policy row has an extra gate, mayChoosePolicy(), which reads
 * the signed-in user's data.
 */
#include "earlier/guide_centre/YTGuideViewController.h"

#include <memory>
#include <string>

#include "earlier/guide_centre/GuideMenuParts.h"
#include "earlier/guide_centre/RegisteredSteps.h"
#include "earlier/guide_centre/YTGuidePayViewController.h"
#include "earlier/guide_centre/YTGuideProvideViewController.h"
#include "earlier/guide_centre/YTGuideUnsubscribeuideViewController.h"
#include "guide/YTGuideTripViewController.h"
#include "net/SignedInState.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "screenkit/NibParts.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;
using namespace earlier::guidemenu;

namespace earlier {

namespace {

// kMenuRowTag names the layout as a whole; the others find the parts inside a loaded row.
constexpr int64_t kMenuRowTag = 37000, kMenuButtonTag = 3700, kMenuIconTag = 3701, kMenuTitleTag = 3702,
                  kMenuArrowTag = 3703;

// Builds the row at a width of 320. viewDidLoad() fits the row, its button and its arrow to the
// real width, finding the parts by the tags set here.
ViewPtr buildMenuRow() {
    auto row = std::make_shared<View>(Rect{0, 0, 320, 50});
    row->setTag(kMenuRowTag);
    row->setBackgroundColor(Color::white());
    auto button = std::make_shared<Button>(Rect{0, 0, 320, 50});
    button->setTag(kMenuButtonTag);
    row->addSubview(button);
    auto icon = std::make_shared<ImageView>(Rect{15, 10, 30, 30});
    icon->setTag(kMenuIconTag);
    icon->setUserInteractionEnabled(false);
    // The row's picture and words lie inside its button: a tap on them is a tap on the row.
    button->addSubview(icon);
    auto title = std::make_shared<Label>(Rect{55, 0, 200, 50});
    title->setTag(kMenuTitleTag);
    title->setUserInteractionEnabled(false);
    button->addSubview(title);
    auto arrow = std::make_shared<ImageView>(Rect{297, 18, 8, 14});
    arrow->setTag(kMenuArrowTag);
    arrow->setUserInteractionEnabled(false);
    button->addSubview(arrow);
    auto line = std::make_shared<View>(Rect{15, 49, 305, 1});
    line->setBackgroundColor(Color::rgb(230, 230, 230));
    // The line is added after the button and so lies over its lower edge; without this it could
    // take taps meant for the row.
    line->setUserInteractionEnabled(false);
    row->addSubview(line);
    return row;
}

}  // namespace

// A missing or non-text "changes" leaves the choice open. A text must contain "B": "AB" allows the
// policy screen, while "A" refuses it.
bool YTGuideViewController::mayChoosePolicy(const Value& user) {
    const Value changes = user["changes"];
    if (!changes.isString()) return true;
    return contains(changes.stringValue(), "B");
}

void YTGuideViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->W();
    root->addSubview(addNav("我的小9", kLeftBack, kNone));
    const double top = addHeader(*this, "欢迎回来,尊敬的小9", 1, 0);
    scrollView = std::make_shared<ScrollView>(Rect{0, top, W, root->H() - top});
    scrollView->setBackgroundColor(Color::white());
    scrollView->bounces = false;
    root->addSubview(scrollView);
    // The layout is registered under a shared name, so the check keeps a second visit to this
    // screen from adding it again.
    if (!NibParts::has("MyXIB", kMenuRowTag)) NibParts::add("MyXIB", kMenuRowTag, buildMenuRow);
    struct Row {
        int64_t tag;
        const char *icon, *title;
    };
    const Row rows[] = {{kTripRow, "ico_zdxc", "制定行程"},  {kScheduleRow, "x9_icon6", "我的日程"},
                        {kProvideRow, "x9_icon7", "我能提供"}, {kPolicyRow, "x9_icon8", "退订政策"},
                        {kOrdersRow, "x9_icon9", "我的订单"},  {kPayRow, "zhifubao", "绑定支付"}};
    double y = 10;
    for (const auto& r : rows) {
        auto row = loadXIB("MyXIB", static_cast<int32_t>(kMenuRowTag));
        // A row that fails to load is skipped without moving y, so the next one takes its place
        // and no gap appears.
        if (!row) continue;
        row->setFrame({0, y, W, row->H()});
        if (auto b = row->viewWithTagAs<Button>(kMenuButtonTag)) {
            b->setFrame({0, 0, W, row->H()});
            // Replaces the layout's tag with the row's own, which GuideCilck() reads. The lookup
            // by kMenuButtonTag must come before this, as it would no longer find the button
            // afterwards.
            b->setTag(r.tag);
            b->addTarget(this, &YTGuideViewController::GuideCilck, TouchUpInside);
        }
        if (auto icon = row->viewWithTagAs<ImageView>(kMenuIconTag)) {
            icon->setImage(imageNamed(r.icon));
            icon->setContentMode(ContentMode::Center);
        }
        if (auto t = row->viewWithTagAs<Label>(kMenuTitleTag)) {
            t->font = Font::system(14);
            t->textColor = Color::rgb(20, 20, 20);
            t->setText(r.title);
        }
        if (auto a = row->viewWithTagAs<ImageView>(kMenuArrowTag)) {
            // Keeps the arrow 23 from the right edge and centred in height. At a width of 320 and
            // a height of 50 this gives x 297 and y 18, the same as in the layout.
            a->setFrame({W - 23, (row->H() - 14) / 2, 8, 14});
            a->setImage(imageNamed("icon_more"));
        }
        scrollView->addSubview(row);
        // Rows stack without gaps. With rows 50 high, six of them run from 10 to 310, the logo
        // from 330 to 411, and the content is 431 high.
        y = row->endY();
    }
    auto logo = std::make_shared<ImageView>(Rect{(W - 103) / 2, y + 20, 103, 81});
    logo->setImage(imageNamed("logo111"));
    scrollView->addSubview(logo);
    scrollView->setContentSize({W, logo->endY() + 20});
}

// Two rows open their screens by registered name through pushRegistered(); the others create
// theirs here and do nothing if there is no navigation controller.
void YTGuideViewController::GuideCilck(ViewPtr sender) {
    if (!sender) return;
    auto nav = navigationController();
    switch (sender->tag()) {
        case kTripRow:
            pushRegistered(*this, "YTGuidOrderViewController", Value::object({{"isTrip", true}}));
            return;
        case kScheduleRow:
            if (nav) nav->pushViewController(std::make_shared<YTGuideTripViewController>(), true);
            return;
        case kProvideRow:
            if (nav) nav->pushViewController(std::make_shared<YTGuideProvideViewController>(), true);
            return;
        case kPolicyRow:
            // Checked at each tap and not once in viewDidLoad(), so user data that changed while
            // the menu stayed open is taken into account.
            if (!mayChoosePolicy(net::SignedInState::user())) return alertShowWithMsg("亲,你已设置过退订政策,不能再设置了");
            if (nav) nav->pushViewController(std::make_shared<YTGuideUnsubscribeuideViewController>(), true);
            return;
        case kOrdersRow:
            pushRegistered(*this, "YTGuidOrderTwoViewController");
            return;
        case kPayRow:
            if (nav) nav->pushViewController(std::make_shared<YTGuidePayViewController>(), true);
            return;
        default:
            return;
    }
}

}  // namespace earlier

/*
 * Fetches a guide's guests from the server, shows them in a grid, and opens a card of order
 * details over the grid for the guest that is tapped. viewDidLoad builds the grid and then calls
 * LoadData, whose reply goes to answered or failed; answered refills dateArray, which the grid
 * methods read. A tap runs DetailedView, which keeps the guest in indexDic, and the selection
 * handler keeps the guest's user_id, so the card's buttons can still use both after closeCard. If
 * the log-in has lapsed, lapsed_ remembers it and LoginSuccessful loads the list again.
 */
#include "earlier/orders/YTGuideGuestViewController.h"

#include <algorithm>
#include <memory>
#include <string>

#include "earlier/orders/OrderPageBlocks.h"
#include "earlier/orders/OrderRecords.h"
#include "earlier/orders/OrderViews.h"
#include "earlier/orders/YTGuideMakeTravelViewController.h"
#include "net/SignedInState.h"
#include "net/WebSession.h"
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
#include "screenkit/YTBaseViewController.h"

using namespace plat;
using namespace earlier::orders::pageblocks;

namespace earlier::orders {

namespace {

// Grid cell with a round picture above three centred lines. The frames are fixed for the 80 by 120
// item size set in viewDidLoad: the last label ends at 116, so changing one size means changing
// the other.
class YTGuideGuestCollectionViewCell : public CollectionViewCell {
public:
    YTGuideGuestCollectionViewCell() : CollectionViewCell(Rect{0, 0, 80, 120}) {
        nameImgView = std::make_shared<ImageView>(Rect{10, 4, 60, 60});
        nameImgView->accessibilityIdentifier = "nameImgView";
        contentView()->addSubview(nameImgView);
        nameLab = makeLabel(contentView(), {0, 66, 80, 18}, Font::system(13), Color::black(), "", TextAlignment::Center);
        dateLab = makeLabel(contentView(), {0, 84, 80, 16}, Font::system(10), Color::gray(), "", TextAlignment::Center);
        dayLab = makeLabel(contentView(), {0, 100, 80, 16}, Font::system(10), Color::gray(), "", TextAlignment::Center);
    }
    PLAT_CLASS_NAME(YTGuideGuestCollectionViewCell)
    ImageViewPtr nameImgView;
    LabelPtr nameLab, dateLab, dayLab;
};

// Used by both the grid cell and the card. The bundled picture is set explicitly when there is no
// address, because a reused cell would otherwise keep the previous guest's picture.
void guestIcon(const ImageViewPtr& view, const Value& guest) {
    const std::string icon = guest["icon"].stringValue();
    if (icon.empty()) view->setImage(imageNamed("me_pass_img1"));
    else setImageWithURL(view, icon);
}

}  // namespace

// Finds the latest service day and compares it as a number with the server's date, so a wrong
// device clock does not matter. The last day itself still counts as running: with a last day of
// 20151222 the result is false on 20151222 and true on 20151223. A guest without service days is
// never ended.
bool YTGuideGuestViewController::ended(const Value& guest) {
    auto days = serviceDays(guest);
    if (days.empty()) return false;
    // Comparing the days as text gives the latest date only because yyyyMMdd has a fixed width and
    // puts the year first.
    const std::string last = *std::max_element(days.begin(), days.end());
    // SYS_TIME is divided by 1000 because it arrives in milliseconds and Date is given seconds.
    const std::string today = formatDate(Date(guest["SYS_TIME"].intValue() / 1000), "yyyyMMdd");
    return Value(last).intValue() < Value(today).intValue();
}

void YTGuideGuestViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double w = root->bounds().width(), h = root->bounds().height();
    root->addSubview(addNav("我的客人", kLeftBack, kNone));
    auto layout = std::make_shared<FlowLayout>();
    layout->itemSize = {80, 120};
    layout->minimumLineSpacing = 10;
    layout->minimumInteritemSpacing = 10;
    layout->sectionInset = {10, 10, 10, 10};
    collectionView = std::make_shared<CollectionView>(Rect{0, kBarHeight, w, h - kBarHeight}, layout);
    collectionView->setBackgroundColor(Color::clear());
    collectionView->registerClass<YTGuideGuestCollectionViewCell>("Cell");
    collectionView->setDataSource(sharedAs<CollectionViewDataSource>(this));
    collectionView->setDelegate(sharedAs<CollectionViewDelegate>(this));
    root->addSubview(collectionView);
    // Comes last because both the data source and answered use collectionView, which has to exist
    // by then.
    LoadData();
}

void YTGuideGuestViewController::LoadData() {
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/personal/getguests"), "POST", Value::object(), self(),
                                    handler(&YTGuideGuestViewController::answered),
                                    handler(&YTGuideGuestViewController::failed), view());
}

// Replaces the whole list instead of adding to it, so loading again after a new log-in does not
// show guests twice.
void YTGuideGuestViewController::answered(const Value& answer) {
    dateArray = Value::array();
    // Entries that are not objects are dropped here, so the cell and card code can read fields by
    // key.
    for (const auto& r : answer["respBody"].items())
        if (r.isObject()) dateArray.push(r);
    // The old notice goes first in every case; otherwise a second empty answer would stack another
    // one, and a filled answer would leave it lying over the guests.
    if (emptyView_) emptyView_->removeFromSuperview();
    emptyView_.reset();
    if (dateArray.count() == 0) {
        emptyView_ = noData("暂无数据");
        const Rect f = emptyView_->frame();
        const Rect cf = collectionView->bounds();
        emptyView_->setFrame({(cf.width() - f.width()) / 2, (cf.height() - f.height()) / 2, f.width(), f.height()});
        collectionView->addSubview(emptyView_);
    }
    // Has to follow every change of dateArray, since cellForItemAtIndexPath indexes it without a
    // check and relies on the grid's count being current.
    collectionView->reloadData();
}

// Leaves dateArray as it was. A lapsed log-in shows no message here; the request is repeated from
// LoginSuccessful instead.
void YTGuideGuestViewController::failed(const Value& failure) {
    if (loginAgainIfLapsed(failure)) {
        lapsed_ = true;
        return;
    }
    alertShowWithMsg(failure["msg"].description());
}

// Reloads only if a request of this screen failed for want of a log-in. The flag is cleared before
// LoadData so that another lapse can set it again.
void YTGuideGuestViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    if (!lapsed_) return;
    lapsed_ = false;
    LoadData();
}

int YTGuideGuestViewController::numberOfItemsInSection(CollectionView&, int) { return int(dateArray.count()); }

CollectionViewCellPtr YTGuideGuestViewController::cellForItemAtIndexPath(CollectionView& cv, const IndexPath& indexPath) {
    auto cell = cv.dequeueReusableCell<YTGuideGuestCollectionViewCell>("Cell", indexPath);
    if (!cell) cell = std::make_shared<YTGuideGuestCollectionViewCell>();
    const Value& guest = dateArray[size_t(indexPath.row)];
    cell->nameImgView->setContentMode(ContentMode::ScaleAspectFill);
    cell->nameImgView->setBorderWidth(1);
    cell->nameImgView->setBorderColor(Color::white());
    // Half the height of the 60-point square picture, 30, makes it a circle.
    cell->nameImgView->setCornerRadius(cell->nameImgView->bounds().height() / 2);
    cell->nameImgView->setClipsToBounds(true);
    guestIcon(cell->nameImgView, guest);
    cell->nameLab->setText(guest["realName"].stringValue());
    // Both branches set both texts and the colour of dayLab, because a reused cell still carries
    // the values of its former guest.
    if (!ended(guest)) {
        cell->dateLab->setText(startDayText(guest, "MM月dd日开始"));
        // A guest without service days also lands in this branch, as ended returns false, and is
        // shown with a count of 0.
        cell->dayLab->setText("共" + std::to_string(serviceDays(guest).size()) + "天");
        cell->dayLab->textColor = Color::gray();
    } else {
        cell->dateLab->setText("行程已结束");
        const bool rated = guest["comNum"].intValue() >= 1;
        cell->dayLab->setText(rated ? "已评价" : "未评价");
        cell->dayLab->textColor = rated ? Color::rgb(31, 132, 223) : Color::rgb(243, 164, 32);
    }
    return cell;
}

void YTGuideGuestViewController::didSelectItemAtIndexPath(CollectionView&, const IndexPath& indexPath) {
    // A tap may refer to a row that a newer, shorter answer has removed.
    if (size_t(indexPath.row) >= dateArray.count()) return;
    const Value& guest = dateArray[size_t(indexPath.row)];
    DetailedView(guest);
    user_id = guest["user_id"].stringValue();
}

// Builds the card afresh for each guest, measuring from top to bottom: the order rows set where
// the booking block starts, and the block's remark sets how far the area scrolls. Scroll area and
// buttons depend on whether the trip has ended.
void YTGuideGuestViewController::DetailedView(const Value& guest) {
    auto root = view();
    const double w = root->bounds().width(), h = root->bounds().height();
    indexDic = guest;
    // Keeps a single card on screen if one is still open.
    if (detailedView) detailedView->removeFromSuperview();
    detailedView = std::make_shared<View>(Rect{0, 0, w, h});
    detailedView->setAlpha(0);
    detailedView->accessibilityIdentifier = "detailedView";
    auto dim = std::make_shared<ImageView>(Rect{0, 0, w, h});
    dim->setImage(imageNamed("pub_bj11"));
    detailedView->addSubview(dim);
    const double pw = w - 60;
    auto panel = std::make_shared<View>(Rect{30, 70, pw, 400});
    panel->setBackgroundColor(Color::white());
    panel->setCornerRadius(20);
    panel->setClipsToBounds(true);
    detailedView->addSubview(panel);
    // Added to the card after the panel, not inside it, so the panel's clipping does not cut it.
    // It spans 30 to 110 and the panel starts at 70, so the name at 40 within the panel sits right
    // below it.
    auto avatar = std::make_shared<ImageView>(Rect{(w - 80) / 2, 30, 80, 80});
    avatar->setBorderWidth(2);
    avatar->setBorderColor(Color::white());
    avatar->setContentMode(ContentMode::ScaleAspectFill);
    avatar->setCornerRadius(40);
    avatar->setClipsToBounds(true);
    avatar->setBackgroundColor(Color::rgb(230, 230, 230));
    guestIcon(avatar, guest);
    detailedView->addSubview(avatar);
    makeLabel(panel, {0, 40, pw, 20}, Font::boldSystem(16), Color::black(), guest["realName"].stringValue(),
              TextAlignment::Center);
    const bool over = ended(guest);
    // A running trip has a second button, which starts at 280 in the panel, so the area must stop
    // at 270. Without that button it can reach 320, just above the call button at 330.
    scrollView = std::make_shared<ScrollView>(Rect{0, 60, pw, over ? 260.0 : 210.0});
    scrollView->bounces = false;
    scrollView->showsVerticalScrollIndicator = false;
    scrollView->accessibilityIdentifier = "scrollView";
    panel->addSubview(scrollView);
    auto area = scrollView;
    auto tag = makeLabel(area, {20, 10, 60, 15}, Font::system(12), Color::white(), "订单详情", TextAlignment::Center);
    tag->setBackgroundColor(Color::rgb(253, 163, 43));
    tag->setCornerRadius(8);
    tag->setClipsToBounds(true);
    double y = 30;
    std::string first;
    // The travel date stays blank if the start day cannot be parsed.
    if (auto d = parseDate(startDay(guest), "yyyyMMdd")) first = formatDate(*d, "yyyy年MM月dd日");
    struct Row {
        const char* caption;
        std::string value;
        double height;
    };
    const Row rows[] = {{"订单编号", guest["id"].stringValue(), 25},
                        {"出行时间", first, 20},
                        {"总金额", guest["cny_money"].stringValue() + "元", 20},
                        {"电子邮箱", guest["email"].stringValue(), 20}};
    for (const auto& [caption, value, rowHeight] : rows) {
        makeLabel(area, {25, y, 80, rowHeight}, Font::boldSystem(12), Color::black(), caption);
        auto v = makeLabel(area, {pw - 140, y, 120, rowHeight}, Font::boldSystem(12), Color::gray(), value);
        v->numberOfLines = 0;
        // Only the e-mail wraps; it takes the room its text needs.
        if (std::string_view(caption) == "电子邮箱") {
            // Measured at the label's own width of 120. If the address needs 45 points, the row
            // grows from 20 to 45 and the booking block starts at 140 instead of 115.
            const Size fit = labelAutoCalculateRectWith(value, v->font, {120, 3000});
            v->setFrame({pw - 140, y, 120, std::max(rowHeight, fit.height)});
        }
        y = v->frame().maxY();
    }
    // The height of 300 is provisional; it is corrected below once the remark has been laid out.
    orderDetailsView = std::make_shared<View>(Rect{0, y, pw, 300});
    orderDetailsView->accessibilityIdentifier = "orderDetailsView";
    area->addSubview(orderDetailsView);
    auto tag2 = makeLabel(orderDetailsView, {20, 10, 60, 15}, Font::system(12), Color::white(), "预定详情",
                          TextAlignment::Center);
    tag2->setBackgroundColor(Color::rgb(253, 163, 43));
    tag2->setCornerRadius(8);
    tag2->setClipsToBounds(true);
    const std::string remark = guest["remark"].stringValue();
    ServiceDays::Look look{{"x9_icon11", "x9_icon12", "x9_icon13"}, 120, true};
    look.iconFrames = kServiceIcons;
    look.countFrames = countsBeside(kServiceIcons);
    look.remarkIcon = {20, 10, 46, 41};
    look.remarkRule = false;
    days_ = ServiceDays::build(*this, orderDetailsView, 30, pw, guest, look, remark.empty() ? "暂无消息" : remark);
    // The methods of this class do not assign beizhuView themselves, so building the block and
    // this call must both come before its frame is read for the height.
    days_->nameViewsOf(*this);
    orderDetailsView->setFrame({0, y, pw, beizhuView->frame().maxY()});
    area->setContentSize({pw, orderDetailsView->frame().maxY()});

    const double callY = 60 + 260 + 10;
    auto call = makeButton(panel, {20, callY, pw - 40, 40}, "联系游客", Color::rgb(177, 176, 176));
    call->titleLabel()->font = Font::system(14);
    call->setCornerRadius(10);
    call->addTarget(this, &YTGuideGuestViewController::DianHuaCilck, TouchUpInside);
    if (!over) {
        auto trip = makeButton(panel, {20, callY - 50, pw - 40, 40}, "制定行程", Color::rgb(27, 152, 251));
        trip->titleLabel()->font = Font::system(14);
        trip->setCornerRadius(10);
        trip->addTarget(this, &YTGuideGuestViewController::TripCilck, TouchUpInside);
    }
    // The card was given alpha 0 and this method does not raise it; showing it is left to
    // HideArrow, called once the card is in the view tree.
    root->addSubview(detailedView);
    HideArrow(detailedView);
}

// Passes the card to ShowArrow and then lets go of it. The empty detailedView is what marks the
// card as closed, so a second call does nothing. indexDic and user_id are left alone, which the
// two button handlers depend on.
void YTGuideGuestViewController::closeCard() {
    if (!detailedView) return;
    ShowArrow(detailedView);
    detailedView.reset();
}

void YTGuideGuestViewController::DianHuaCilck(ViewPtr) {
    closeCard();
    dialNumber(*this, user_id);
}

void YTGuideGuestViewController::TripCilck(ViewPtr) {
    closeCard();
    auto message = std::make_shared<YTGuideMakeTravelViewController>();
    // Set before the push, since the pushed screen takes the guest's uid and email from it when
    // sending.
    message->dataDic = indexDic;
    push(*this, message);
}

// While a card is open a touch only closes it and is not passed on to the base class.
void YTGuideGuestViewController::touchesBegan(Point p) {
    if (detailedView) {
        closeCard();
        return;
    }
    YTBaseViewController::touchesBegan(p);
}

}  // namespace earlier::orders

/*
 * Builds a scrolling booking form from a loaded service list and keeps the traveller count, chosen
 * services, flight names and total in step with it. The state lives in the data members, and the
 * service rows are thrown away and redrawn from it after a change. Calendar and insurance answers
 * arrive as notifications registered when their screen is pushed. A derived form supplies loading,
 * prices, the calendar and the confirmation, and choiceReserveView must have run before the
 * controls exist. The confirm button checks the entries in turn and then pushes the confirmation
 * with a summary.
 */
#include "booking/BookingFormScreen.h"

#include "screenkit/BookingParts.h"
#include "booking/YTChoice_InsuranceViewController.h"
#include "booking/YTTravelDateViewController.h"
#include "net/SignedInState.h"
#include "platform/foundation/Text.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "screenkit/AccountForms.h"

using namespace plat;
using namespace booking;

namespace {

// Height of the bar holding the total and the confirm button. The scroll view's height here and in
// hideKeyboard is reduced by the same value, so the last rows do not end up behind the bar.
constexpr double kBottomBar = 50;

// Builds a one-line field whose title sits inside it as the left view, 80 wide and as tall as the
// field, with the typed text aligned right. Callers still set the delegate, and the flight row
// narrows the title afterwards.
std::shared_ptr<TextField> contactField(Rect frame, const std::string& title, const std::string& placeholder) {
    auto f = std::make_shared<TextField>(frame);
    auto left = makeLabel({0, 0, 80, frame.height()}, title, 14, textDark());
    f->setLeftView(left);
    f->leftViewMode = TextFieldViewMode::Always;
    f->placeholder = placeholder;
    f->textAlignment = TextAlignment::Right;
    f->font = Font::system(14);
    f->returnKeyType = ReturnKeyType::Done;
    f->clearButtonMode = TextFieldViewMode::WhileEditing;
    return f;
}

}  // namespace

BookingFormScreen::~BookingFormScreen() {
    // No notification name is given, unlike the removals in viewDidAppear, so this is not limited
    // to the calendar and insurance answers. The cast names the ViewController part of the form,
    // the same identity the other removals use; the class has a second base, TextFieldDelegate.
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this));
}

void BookingFormScreen::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    view()->setBackgroundColor(screenGrey());
    view()->addSubview(addNav(formTitle(), kLeftBack, kNone));
    renshu_index = 1;
    // Loading comes from the derived form. The sheet is not built here but in choiceReserveView,
    // which is why several update methods below return early while their views are still null.
    LoadData();
}

void BookingFormScreen::viewDidAppear(bool animated) {
    YTBaseViewController::viewDidAppear(animated);
    // Back from a calendar or the insurance form without an answer: no
    // registration for it may stay behind. Only once the form is in front
    // again: a swipe back on the chooser tells the form it will appear, and
    // let go short, the chooser stays and still answers.
    auto& center = NotificationCenter::defaultCenter();
    // Each removal names one notification, so other registrations of the form stay in place.
    center.removeObserver(static_cast<const ViewController*>(this), YTTravelDateViewController::kAnswerNotification);
    center.removeObserver(static_cast<const ViewController*>(this),
                          YTChoice_InsuranceViewController::kAnswerNotification);
}

void BookingFormScreen::Failure(const Value& answer) { alertShowWithMsg(format("%@", answer["msg"])); }

// Brings the two helper lists in line with serviceAry. isExpland must have one flag per service
// because other methods index it by service position; when the counts differ, the flags restart at
// 0 and each flight row is closed. hangBanArray is built once, while it is not yet an array, with
// one entry per pick-up service: three services of which one is a pick-up give a single entry with
// an empty name.
void BookingFormScreen::ensureLists() {
    if (isExpland.size() != serviceAry.count()) isExpland.assign(serviceAry.count(), 0);
    if (!hangBanArray.isArray()) {
        hangBanArray = Value::array();
        for (const auto& s : serviceAry.items())
            if (rules::isPickUp(s))
                hangBanArray.push(Value::object(
                    {{"id", s["ID"].stringValue()}, {"serviceType", s["SERVICE_TYPE"]}, {"name", ""}}));
    }
}

std::string BookingFormScreen::flightName(const std::string& id) const {
    for (const auto& e : hangBanArray.items())
        if (e["id"].stringValue() == id) return e["name"].stringValue();
    return {};
}

// Compares by ID text rather than by position, since serviceArray holds the chosen services in the
// order they were tapped, not in the order of serviceAry.
bool BookingFormScreen::isChosen(const Value& service) const {
    const std::string id = service["ID"].stringValue();
    for (const auto& s : serviceArray.items())
        if (s["ID"].stringValue() == id) return true;
    return false;
}

// hangBanArray starts as null and is filled by ensureLists, so a summary made earlier gets an
// empty array instead of null.
Value BookingFormScreen::flightList() const { return hangBanArray.isArray() ? hangBanArray : Value::array(); }

// Adds the form's own entries to a summary that the derived form has begun. The insurance key is
// left out until there is an answer, while the contact keys are present even before the fields
// exist, then with empty text.
void BookingFormScreen::addFormEntries(Value& summary) const {
    summary.set("serviceList", serviceArray);
    if (insuranceDic.isObject()) summary.set("insurance", insuranceDic);
    summary.set("phone", phoneTxt ? phoneTxt->text() : "");
    summary.set("weixin", weixinTxt ? weixinTxt->text() : "");
    summary.set("beizhu", beizhuTxt ? beizhuTxt->text() : "");
    summary.set("hangBan", flightList());
    // Only a usable sum is handed on (the booking is not sent without one).
    if (sumMoney_cents) summary.set("sumMoney", formatCents(*sumMoney_cents));
}

// ---- the sheet ----

void BookingFormScreen::choiceReserveView() {
    // Must come before the rows are made, because they read isExpland and the flight names.
    ensureLists();
    auto root = view();
    if (scrollView) scrollView->removeFromSuperview();
    const double W = root->bounds().width(), H = root->bounds().height();
    scrollView = std::make_shared<ScrollView>(Rect{0, kBarHeight, W, H - kBarHeight - kBottomBar});
    scrollView->showsVerticalScrollIndicator = false;
    root->addSubview(scrollView);

    auto card = makeCard(W);
    // The upper blocks have fixed places: the card ends at 115, the traveller block runs from 135
    // to 236, and the service list starts at 256, which leaves gaps of 20. A taller card would
    // need the two later offsets moved as well.
    card->setFrame({0, 15, W, 100});
    scrollView->addSubview(card);

    // Travellers and days.
    auto people = whiteBlock({0, 135, W, 101});
    people->addSubview(makeLabel({15, 0, 120, 50}, "出行人数", 15, textDark()));
    addBtn = std::make_shared<Button>(Rect{W - 50, 10, 30, 30});
    addBtn->setTag(kPlusTag);
    addBtn->setImage(Image::named("all_main_btn_crese_checked"), StateSelected);
    addBtn->setImage(Image::named("all_main_btn_crese_none"), StateNormal);
    // Selected here means that the step is still possible and picks the matching picture. The
    // button stays tappable at the limit, so addCilck has to check the limit itself.
    addBtn->setSelected(renshu_index < mixPersonNum);
    addBtn->addTarget(this, &BookingFormScreen::addCilck, TouchUpInside);
    people->addSubview(addBtn);
    renshuLab = makeLabel({W - 90, 10, 40, 30}, format("%d", renshu_index), 15, textDark(), TextAlignment::Center);
    people->addSubview(renshuLab);
    lessBtn = std::make_shared<Button>(Rect{W - 120, 10, 30, 30});
    lessBtn->setTag(kMinusTag);
    lessBtn->setImage(Image::named("all_main_btn_recress_checked"), StateSelected);
    lessBtn->setImage(Image::named("all_main_btn_recress_none"), StateNormal);
    lessBtn->setSelected(renshu_index > 1);
    lessBtn->addTarget(this, &BookingFormScreen::lessCilck, TouchUpInside);
    people->addSubview(lessBtn);
    people->addSubview(hairline({15, 50, W - 15, 1}));
    auto dateRow = std::make_shared<Button>(Rect{0, 51, W, 50});
    dateRow->addTarget(this, &BookingFormScreen::dateCilck, TouchUpInside);
    people->addSubview(dateRow);
    dateRow->addSubview(makeLabel({15, 0, 120, 50}, "出行时间", 15, textDark()));
    auto arrow = std::make_shared<ImageView>(Rect{W - 25, 18, 8, 14});
    arrow->setImage(Image::named("icon_more"));
    dateRow->addSubview(arrow);
    dateLab = makeLabel({120, 0, W - 150, 50}, "请选择出行时间", 14, Color::lightGray(), TextAlignment::Right);
    dateRow->addSubview(dateLab);
    scrollView->addSubview(people);

    // The height stays 0 until reloadServices has measured the rows. The insurance and contact
    // blocks below likewise get their final place from relayout.
    serviceListView = std::make_shared<View>(Rect{0, 256, W, 0});
    scrollView->addSubview(serviceListView);

    insuranceView = whiteBlock({0, 0, W, 51});
    auto insuranceRow = std::make_shared<Button>(Rect{0, 0, W, 51});
    insuranceRow->addTarget(this, &BookingFormScreen::insuranceCilk, TouchUpInside);
    insuranceView->addSubview(insuranceRow);
    insuranceRow->addSubview(makeLabel({15, 0, 120, 51}, "保单信息", 15, textDark()));
    auto arrow2 = std::make_shared<ImageView>(Rect{W - 25, 18, 8, 14});
    arrow2->setImage(Image::named("icon_more"));
    insuranceRow->addSubview(arrow2);
    insuranceLab = makeLabel({120, 0, W - 150, 51}, "请编辑保单信息", 14, Color::lightGray(), TextAlignment::Right);
    insuranceRow->addSubview(insuranceLab);
    scrollView->addSubview(insuranceView);

    contactView = whiteBlock({0, 0, W, 171});
    contactView->setBackgroundColor(screenGrey());
    auto top = whiteBlock({0, 0, W, 101});
    phoneTxt = contactField({15, 0, W - 30, 50}, "联系电话", "请填写你的联系电话");
    phoneTxt->keyboardType = KeyboardType::PhonePad;
    // Prefilled from the signed-in user's record but still editable; reservationsCilck checks the
    // field's current text, not the stored one.
    phoneTxt->setText(net::SignedInState::userField("user_id"));
    top->addSubview(phoneTxt);
    top->addSubview(hairline({15, 50, W - 15, 1}));
    weixinTxt = contactField({15, 51, W - 30, 50}, "微信号", "备用联系方式(选填)");
    top->addSubview(weixinTxt);
    contactView->addSubview(top);
    auto bottom = whiteBlock({0, 121, W, 50});
    beizhuTxt = contactField({15, 0, W - 30, 50}, "旅行备注", "请填写旅行备注(选填)");
    bottom->addSubview(beizhuTxt);
    contactView->addSubview(bottom);
    // The delegate pointer shares ownership with the form's own shared_ptr but points at its
    // TextFieldDelegate part. A separate shared_ptr made from the raw pointer would count owners
    // on its own and delete the form a second time.
    auto me = std::static_pointer_cast<BookingFormScreen>(shared_from_this());
    for (auto& f : {phoneTxt, weixinTxt, beizhuTxt}) f->setDelegate(std::shared_ptr<TextFieldDelegate>(me, me.get()));
    scrollView->addSubview(contactView);

    // Attached to the root view and not to the scroll view, so the total and the confirm button
    // stay in place while the form scrolls.
    auto bar = whiteBlock({0, H - kBottomBar, W, kBottomBar});
    bar->addSubview(hairline({0, 0, W, 0.5}));
    sumLab = std::make_shared<Label>(Rect{0, 0, W * 0.7 - 10, kBottomBar});
    sumLab->textAlignment = TextAlignment::Right;
    bar->addSubview(sumLab);
    auto confirm = std::make_shared<Button>(Rect{W * 0.7, 0, W * 0.3, kBottomBar});
    confirm->setTitle("确认订单");
    confirm->setTitleColor(Color::white());
    confirm->setBackgroundColor(mainBlue());
    confirm->addTarget(this, &BookingFormScreen::reservationsCilck, TouchUpInside);
    bar->addSubview(confirm);
    root->addSubview(bar);

    sheetBuilt_ = true;
    // Comes after the insurance and contact blocks are made: it ends in relayout, which uses both
    // without a null check. sumMoney in turn needs sumLab to show its result.
    reloadServices();
    sumMoney();
    // The flag keeps the tap handler and the keyboard observer from being added a second time when
    // the sheet is built again.
    if (!observingKeyboard_) {
        observingKeyboard_ = true;
        account::addTapHandler(*root, this, &BookingFormScreen::tap);
        account::observeKeyboard(this);
    }
}

// Builds the block for one service and reports its height through the out parameter, so that
// reloadServices can stack the blocks. The height is the header height plus 50 when the flight row
// is open. Tags carry the index i, which is how the tap and typing handlers find their service
// again.
ViewPtr BookingFormScreen::makeServiceSection(int i, double W, double& height) {
    const Value& s = serviceAry[static_cast<size_t>(i)];
    const double hh = serviceHeaderHeight(s, W);
    const bool expanded = i < static_cast<int>(isExpland.size()) && isExpland[i] == 1;
    height = hh + (expanded ? 50 : 0);
    auto section = whiteBlock({0, 0, W, height});
    auto toggle = std::make_shared<Button>(Rect{0, 0, W, 60});
    toggle->setTag(kHeaderTag + i);
    toggle->addTarget(this, &BookingFormScreen::buttonAction, TouchUpInside);
    section->addSubview(toggle);
    toggle->addSubview(makeLabel({15, 8, W - 150, 22}, s["SERVICE_TITLE"].stringValue(), 14, textDark()));
    toggle->addSubview(makeLabel({15, 32, W - 150, 20}, s["SERVICE_CONTENT"].stringValue(), 13, Color::gray()));
    const bool chosen = isChosen(s);
    toggle->setSelected(chosen);
    auto check = std::make_shared<Button>(Rect{W - 35, 20, 20, 20});
    check->setTag(kCheckTag + i);
    check->setImage(Image::named("all_main_btn_mxz"), StateNormal);
    check->setImage(Image::named("all_main_btn_xz"), StateSelected);
    check->setSelected(chosen);
    // The check mark is only a picture of the state; with its own touches off, a tap on it counts
    // for the header button around it.
    check->setUserInteractionEnabled(false);
    toggle->addSubview(check);
    auto price = std::make_shared<Label>(Rect{W - 145, 0, 105, 60});
    price->setTag(kPriceTag + i);
    price->textAlignment = TextAlignment::Right;
    toggle->addSubview(price);
    const auto pictures = servicePictures(s);
    // Three pictures share a row, with margins of 15 and gaps of 10. For W = 350 each is 100 wide
    // and starts at 15, 125 and 235, so the third ends at 335, 15 short of the edge.
    const double pw = (W - 50) / 3;
    for (size_t k = 0; k < pictures.size(); ++k) {
        auto img = std::make_shared<ImageView>(Rect{15 + k * (pw + 10), 60, pw, pw / 6 * 4});
        img->setContentMode(ContentMode::ScaleAspectFill);
        img->setClipsToBounds(true);
        img->setCornerRadius(3);
        img->setBackgroundColor(Color::white(0.9));
        setImageWithURL(img, pictures[k]);
        section->addSubview(img);
    }
    if (expanded) {
        section->addSubview(hairline({15, hh, W - 15, 0.5}));
        auto flight = contactField({15, hh, W - 30, 50}, "航班信息", "下单后也可以进行添加或修改(选填)");
        // The long hint fits beside its title in a smaller type.
        flight->font = Font::system(12);
        if (auto left = flight->leftView()) left->setFrame({0, 0, 70, 50});
        flight->setTag(kFlightTag + i);
        // The field is new after each rebuild, so the typed text is put back from hangBanArray,
        // where changTxtCilkc stored it.
        flight->setText(flightName(s["ID"].stringValue()));
        flight->addTarget(this, &BookingFormScreen::changTxtCilkc, EditingChanged);
        auto me = std::static_pointer_cast<BookingFormScreen>(shared_from_this());
        flight->setDelegate(std::shared_ptr<TextFieldDelegate>(me, me.get()));
        section->addSubview(flight);
    }
    if (i + 1 < static_cast<int>(serviceAry.count())) section->addSubview(hairline({15, height - 0.5, W - 15, 0.5}));
    return section;
}

// Finds the price label by its tag inside serviceListView, so the section must already be
// attached. Without a price both the attributed and the plain text are cleared. A chosen service
// shows its price in red, another in black.
void BookingFormScreen::refreshServiceLabel(int i) {
    if (!serviceListView) return;
    auto price = std::dynamic_pointer_cast<Label>(serviceListView->viewWithTag(kPriceTag + i));
    if (!price) return;
    const Value& s = serviceAry[static_cast<size_t>(i)];
    const auto amount = servicePrice(s);
    if (!amount) {
        price->setAttributedText(std::nullopt);
        price->setText("");
        return;
    }
    price->setAttributedText(amountText(*amount, 14, 11, isChosen(s) ? priceRed() : Color::black()));
}

// Rebuilds the list from the data instead of patching it: old rows go, the header and the sections
// are stacked from the top, and the summed height becomes the frame of the list. Price labels are
// filled after the sections are attached, and relayout comes last because the blocks below depend
// on the new height.
void BookingFormScreen::reloadServices() {
    if (!serviceListView) return;
    ensureLists();
    // Walks a copy of the subview list, because removing a view changes the list being walked.
    for (auto v : std::vector<ViewPtr>(serviceListView->subviews())) v->removeFromSuperview();
    const double W = serviceListView->bounds().width();
    const double headerH = listHeaderHeight();
    auto header = whiteBlock({0, 0, W, headerH});
    header->addSubview(makeLabel({15, 0, W - 30, 40}, "选择旅游服务", 15, textDark()));
    header->addSubview(hairline({0, 39.5, W, 0.5}));
    addListHeaderExtras(*header, W);
    serviceListView->addSubview(header);
    double y = headerH;
    for (int i = 0; i < static_cast<int>(serviceAry.count()); ++i) {
        double h = 0;
        auto section = makeServiceSection(i, W, h);
        section->setFrame({0, y, W, h});
        serviceListView->addSubview(section);
        y += h;
    }
    serviceListView->setFrame({0, serviceListView->Y(), W, y});
    for (int i = 0; i < static_cast<int>(serviceAry.count()); ++i) refreshServiceLabel(i);
    refreshListHeader();
    relayout();
}

// Places the insurance and contact blocks under the service list and sets the scrollable height.
// The insurance block is 51 high plus 40 per insured person: two people make it 131, and the
// contact block follows 20 below. Must run again whenever the service list or the insurance rows
// change height.
void BookingFormScreen::relayout() {
    if (!scrollView || !serviceListView) return;
    const double W = scrollView->bounds().width();
    const size_t rows = insuranceDic.isObject() ? insuranceDic["ls"].count() : 0;
    insuranceView->setFrame({0, serviceListView->endY(), W, 51.0 + 40.0 * rows});
    contactView->setFrame({0, insuranceView->endY() + 20, W, 171});
    scrollView->setContentSize({W, contactView->endY() + 40});
}

// ---- prices ----

void BookingFormScreen::sumMoney() {
    const auto total = computeTotal();
    sumUnusable = !total;
    sumMoney_cents = total;
    if (!sumLab) return;
    if (sumUnusable)
        sumLab->setText(kUnreadableAmount);
    else
        sumLab->setAttributedText(totalText(splitCents(*sumMoney_cents)));
}

void BookingFormScreen::sumMoneyAdd(bool growth) {
    // The loop below indexes isExpland by position in serviceAry, so the two must have the same
    // length first.
    ensureLists();
    if (growth) {
        Value kept = Value::array();
        for (const auto& s : serviceArray.items()) {
            // Uses the new traveller count, so addCilck must raise renshu_index before calling.
            // Going from 3 to 4 travellers drops a chosen service whose table does not cover 4,
            // closes its flight row and empties its flight name.
            if (rules::tableCovers(s["PRICE"], renshu_index)) {
                kept.push(s);
                continue;
            }
            // Too many travellers for this service now: it is dropped.
            for (size_t i = 0; i < serviceAry.count(); ++i)
                if (serviceAry[i]["ID"].stringValue() == s["ID"].stringValue()) isExpland[i] = 0;
            for (auto& e : hangBanArray.mutableItems())
                if (e["id"].stringValue() == s["ID"].stringValue()) e.set("name", "");
        }
        // Replaced after the loop, because the loop is still walking the old list.
        serviceArray = kept;
    }
    reloadServices();
    sumMoney();
}

// ---- controls ----

void BookingFormScreen::lessCilck() {
    addBtn->setSelected(true);
    if (renshu_index <= 1) {
        lessBtn->setSelected(false);
        return;
    }
    --renshu_index;
    renshuLab->setText(format("%d", renshu_index));
    if (renshu_index <= 1) lessBtn->setSelected(false);
    sumMoneyAdd(false);
}

// Raises the count up to mixPersonNum. With the initial limit of 15, a tap at 14 gives 15 and
// unselects the plus button, and a further tap changes nothing. Passing true lets sumMoneyAdd drop
// services that no longer cover the party.
void BookingFormScreen::addCilck() {
    lessBtn->setSelected(true);
    if (renshu_index >= mixPersonNum) {
        addBtn->setSelected(false);
        return;
    }
    ++renshu_index;
    renshuLab->setText(format("%d", renshu_index));
    if (renshu_index >= mixPersonNum) addBtn->setSelected(false);
    sumMoneyAdd(true);
}

void BookingFormScreen::buttonAction(const ViewPtr& sender) {
    // The header tag gives the position: tag 668 is service 2. A null sender becomes -1 and is
    // turned away by the range check.
    const int64_t i = sender ? sender->tag() - kHeaderTag : -1;
    if (i < 0 || i >= static_cast<int64_t>(serviceAry.count())) return;
    ensureLists();
    const Value s = serviceAry[static_cast<size_t>(i)];
    if (!rules::tableCovers(s["PRICE"], renshu_index)) {
        alertShowWithMsg("人数超过服务限制");
        return;
    }
    const std::string id = s["ID"].stringValue();
    // Worked out before serviceArray changes, since isChosen reads that list; the steps below rely
    // on this one answer for both the choice and the flight row.
    const bool nowChosen = !isChosen(s);
    // A service without a usable price for the party is not offered: it is
    // never chosen, sent or counted as costing nothing.
    if (nowChosen && !servicePrice(s)) return alertShowWithMsg("服务不可预订");
    if (nowChosen) {
        serviceArray.push(s);
    } else {
        Value kept = Value::array();
        for (const auto& c : serviceArray.items())
            if (c["ID"].stringValue() != id) kept.push(c);
        serviceArray = kept;
    }
    // A pick-up service opens its flight row when chosen. When it is given up, its name is emptied
    // while the entry stays in hangBanArray, so the summary does not carry a flight for a service
    // that was not booked.
    if (rules::isPickUp(s)) {
        isExpland[i] = nowChosen ? 1 : 0;
        if (!nowChosen)
            for (auto& e : hangBanArray.mutableItems())
                if (e["id"].stringValue() == id) e.set("name", "");
    }
    reloadServices();
    sumMoney();
}

// Stores the text under the service's ID at each edit. It does not call reloadServices, which
// would remove the field being typed in.
void BookingFormScreen::changTxtCilkc(const ViewPtr& sender) {
    auto field = std::dynamic_pointer_cast<TextField>(sender);
    if (!field) return;
    const int64_t i = field->tag() - kFlightTag;
    if (i < 0 || i >= static_cast<int64_t>(serviceAry.count())) return;
    const std::string id = serviceAry[static_cast<size_t>(i)]["ID"].stringValue();
    for (auto& e : hangBanArray.mutableItems())
        if (e["id"].stringValue() == id) e.set("name", field->text());
}

void BookingFormScreen::dateCilck() {
    auto calendar = makeCalendar();
    auto nav = navigationController();
    if (!calendar || !nav) return;
    nav->pushViewController(calendar, true);
    auto& center = NotificationCenter::defaultCenter();
    // An earlier registration is removed first, so a second visit to the calendar does not lead to
    // two calls of dateNotif for one answer.
    center.removeObserver(static_cast<const ViewController*>(this), YTTravelDateViewController::kAnswerNotification);
    // The callback holds the form weakly, so the registration itself does not keep it alive; if
    // the form is gone, lock gives null and the answer is ignored.
    std::weak_ptr<ViewController> weak = weak_from_this();
    center.addObserver(shared_from_this(), YTTravelDateViewController::kAnswerNotification,
                       [weak](const Notification& n) {
                           if (auto me = std::static_pointer_cast<BookingFormScreen>(weak.lock())) me->dateNotif(n);
                       });
}

// Replaces the earlier days instead of adding to them, and skips entries that are not strings. The
// registration ends with the first answer, and showDates then updates what the derived form
// displays.
void BookingFormScreen::dateNotif(const Notification& n) {
    dateArray = Value::array();
    for (const auto& d : n.userInfo["date"].items())
        if (d.isString()) dateArray.push(d);
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this),
                                                       YTTravelDateViewController::kAnswerNotification);
    showDates();
}

void BookingFormScreen::insuranceCilk() {
    auto nav = navigationController();
    if (!nav) return;
    auto form = std::make_shared<YTChoice_InsuranceViewController>();
    form->renshu = renshu_index;
    // With an earlier answer the insurance form opens for changes and gets that answer's json text
    // back; otherwise it starts with just the number of travellers.
    if (insuranceDic.isObject() && insuranceDic.count() > 0) {
        form->ismodify = true;
        form->jsStr = insuranceDic["json"].stringValue();
    }
    nav->pushViewController(form, true);
    auto& center = NotificationCenter::defaultCenter();
    center.removeObserver(static_cast<const ViewController*>(this),
                          YTChoice_InsuranceViewController::kAnswerNotification);
    std::weak_ptr<ViewController> weak = weak_from_this();
    center.addObserver(shared_from_this(), YTChoice_InsuranceViewController::kAnswerNotification,
                       [weak](const Notification& n) {
                           if (auto me = std::static_pointer_cast<BookingFormScreen>(weak.lock()))
                               me->insuranceNotif(n);
                       });
}

void BookingFormScreen::insuranceNotif(const Notification& n) {
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this),
                                                       YTChoice_InsuranceViewController::kAnswerNotification);
    // An answer that is not an object counts as no insurance and is stored as null, which brings
    // back the grey prompt and leaves the insurance out of the summary.
    insuranceDic = n.userInfo.isObject() ? n.userInfo : Value();
    if (!insuranceView) return;
    // Rows of an earlier answer go first.
    for (auto v : std::vector<ViewPtr>(insuranceView->subviews()))
        if (v->tag() >= 900 && v->tag() < 1000) v->removeFromSuperview();
    const double W = insuranceView->bounds().width();
    const Value& ls = insuranceDic["ls"];
    for (size_t i = 0; i < ls.count(); ++i) {
        auto row = std::make_shared<View>(Rect{0, 51 + 40.0 * i, W, 40});
        // Tags from 900 mark these rows for removal at the next answer. The flight fields use the
        // same numbers, but they sit under serviceListView and the removal looks just at the
        // subviews of insuranceView.
        row->setTag(900 + static_cast<int64_t>(i));
        row->addSubview(hairline({15, 0, W - 15, 0.5}));
        row->addSubview(makeLabel({15, 0, 120, 40}, format("被投保人%d", static_cast<int>(i + 1)), 14, textDark()));
        row->addSubview(makeLabel({120, 0, W - 135, 40}, ls[i]["INSURANCE_NAME"].stringValue(), 14, textDark(),
                                  TextAlignment::Right));
        insuranceView->addSubview(row);
    }
    if (insuranceDic.isObject()) {
        insuranceLab->setText("修改保单信息");
        insuranceLab->textColor = textDark();
    } else {
        insuranceLab->setText("请编辑保单信息");
        insuranceLab->textColor = Color::lightGray();
    }
    relayout();
}

// Stops at the first entry that fails and shows its message, so one tap reports one problem.
// Nothing is sent from here: when the checks pass, the confirmation is made from the summary and
// pushed, provided there is a navigation controller and makeConfirmation returned a screen.
void BookingFormScreen::reservationsCilck() {
    if (dateArray.count() == 0) return alertShowWithMsg("请选择出行时间");
    if (needsService() && serviceArray.count() == 0) return alertShowWithMsg("请选择你需要的服务");
    // What the server answers for a booking it cannot price.
    if (sumUnusable) return alertShowWithMsg("服务不可预订");
    // Insurance may be left out, but once given it needs one entry per traveller. If the count
    // goes from 2 to 3 after the insurance form answered with two people, the booking stops here
    // until that answer is changed.
    if (insuranceDic.isObject() && insuranceDic.count() > 0 &&
        insuranceDic["ls"].count() != static_cast<size_t>(renshu_index))
        return alertShowWithMsg("保险信息必须以人数一样多");
    if (!phoneTxt || phoneTxt->text().empty()) return alertShowWithMsg("请填写联系电话");
    auto confirm = makeConfirmation(bookingSummary());
    if (auto nav = navigationController(); nav && confirm) nav->pushViewController(confirm, true);
}

// ---- keyboard ----

void BookingFormScreen::tap() { view()->endEditing(true); }

bool BookingFormScreen::textFieldShouldReturn(TextField& tf) {
    tf.resignFirstResponder();
    return true;
}

void BookingFormScreen::textFieldDidBeginEditing(TextField& tf) {
    if (!scrollView) return;
    // Keeps the bottom edge of the field in the scroll view's coordinates, for
    // keyboardWillChangeFrame to compare with the visible part.
    CellHT = tf.convertRect(tf.bounds(), scrollView).maxY();
}

void BookingFormScreen::keyboardWillChangeFrame(const Notification& n) {
    if (!scrollView) return;
    const double keyboard = n.userInfo["frameEnd"]["height"].doubleValue();
    const double W = view()->bounds().width(), H = view()->bounds().height();
    // The bottom bar is not subtracted as in hideKeyboard, because the keyboard's height is
    // counted from the same bottom edge where the bar stands.
    const double visible = H - kBarHeight - keyboard;
    scrollView->setFrame({0, kBarHeight, W, visible});
    // Scrolls just when the field's lower edge is hidden, and then just far enough. With 300
    // visible, an offset of 100 and CellHT at 450, the edge lies below 400, so the offset becomes
    // 150 and the field ends right above the keyboard.
    if (CellHT > scrollView->contentOffset().y + visible)
        scrollView->setContentOffset({0, CellHT - visible}, true);
}

void BookingFormScreen::hideKeyboard(const Notification&) {
    if (!scrollView) return;
    const double W = view()->bounds().width(), H = view()->bounds().height();
    // Goes back to the frame that choiceReserveView gave the scroll view; the two calculations
    // must stay the same.
    scrollView->setFrame({0, kBarHeight, W, H - kBarHeight - kBottomBar});
}

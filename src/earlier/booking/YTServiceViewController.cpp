/*
 * Runs a booking page that slides between the services a guide offers and keeps dates, a head or
 * trip count and a price for each. viewDidLoad turns the service list into pages, restores an
 * earlier choice from totalDic and ends in showPage, which repaints whatever serviceIndex points
 * at. The arrows, steppers, walk/car picker and calendar answer each change one piece of that
 * state, and most then go through recompute, which stores the new price and shows it. Confirming
 * checks the stored dates and prices and posts them as one record, in the same shape that totalDic
 * is read in, before the page is popped.
 */
#include "earlier/booking/YTServiceViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "earlier/booking/BookingRules.h"
#include "earlier/booking/PageParts.h"
#include "earlier/booking/PaymentPanel.h"
#include "earlier/booking/ScreenObservers.h"
#include "earlier/booking/ServiceBookingParts.h"
#include "earlier/booking/YTCalendarViewController.h"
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
#include "rules/Money.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;
using namespace earlier::parts;
using earlier::PaymentPanel;
using namespace earlier::observers;
using namespace earlier::servicebooking;

namespace {

const Color kOrange = Color::rgb(253, 163, 43);

const Color kBlue = Color::rgb(0, 156, 255);

// The date text as wide as it reads, centred in its box, the arrow just after it.
void fitDateText(const LabelPtr& label, const ImageViewPtr& arrow, const std::string& text) {
    // The text is set even when the label has no superview yet, but then nothing is placed.
    label->setText(text);
    auto box = label->superview();
    if (!box) return;
    const Size fit = label->sizeThatFits({box->W(), box->H()});
    // Capping the text at the box width less 30 leaves 15 on each side, just enough for the
    // arrow's gap of 10 and its width of 5. In a box 335 wide, text measuring 84.2 rounds up to
    // 85, starts at 125 and puts the arrow at 220.
    const double w = std::min(std::ceil(fit.width), box->W() - 30), h = std::ceil(fit.height);
    label->setFrame({(box->W() - w) / 2, (box->H() - h) / 2, w, h});
    if (arrow) arrow->setFrame({label->endX() + 10, 20, 5, 10});
}

}  // namespace

// dateCilck registers an observer that CalendarNotif ends when an answer comes, so the page can be
// destroyed with the registration still in place. The cast picks the ViewController address as the
// key to remove by.
YTServiceViewController::~YTServiceViewController() {
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this));
}

// The picture name of a page doubles as its service key, so renaming an icon means changing each
// comparison against it. A negative serviceIndex reads the first page.
std::string YTServiceViewController::currentKind() const {
    return tigongAray[size_t(std::max(serviceIndex, 0))]["img"].stringValue();
}

// Returns the member itself, so CalendarNotif can write through it. A list without a value means
// the service has not been answered or restored. A key that is neither car nor transfer falls to
// the walking list, the same fallback recompute and showPage use.
std::optional<std::vector<std::string>>& YTServiceViewController::datesOfKind(const std::string& kind) {
    if (kind == "pay2_iocn2") return dateArray1;
    if (kind == "pay2_iocn3") return dateArray2;
    return dateArray;
}

// The order matters: the pages must exist before serviceIndex can be bounded, the views before
// anything is painted, and the restored counts and amounts before showPage reads them.
void YTServiceViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->W(), H = root->H();
    auto bar = addNav("预订行程", kLeftBack, kNone);
    root->addSubview(bar);

    // area_money arrives as JSON text inside the city record. A table that is missing or not an
    // array becomes an empty one, so the code below can count it without checking again.
    const Value money = parsedJson(cityDic["area_money"]);
    tprunAry = money["tprun"].isArray() ? money["tprun"] : Value::array();
    tpcarAry = money["tpcar"].isArray() ? money["tpcar"] : Value::array();
    // Takes the first and last entries as they stand, not the smallest and largest: a table of
    // 300, 400, 500 reads 300 to 500. An empty table gives "--" for both.
    auto ends = [](const Value& t) {
        return std::pair{t.count() ? t[size_t(0)].stringValue() : std::string("--"),
                         t.count() ? t[t.count() - 1].stringValue() : std::string("--")};
    };
    std::vector<std::pair<AttributedString, AttributedString>> texts;
    // The bound i + 1 < count leaves out the last entry, so a list of three yields at most two
    // pages and a list of one yields none.
    if (fuwuArray.count() > 1)
        for (size_t i = 0; i + 1 < fuwuArray.count(); ++i) {
            // Each branch pushes to tigongAray and texts together, because the label loop reads
            // both with the same index. An entry of another kind adds to neither and gets no page.
            // The pairing also needs tigongAray to be empty on entry.
            const std::string kind = fuwuArray[i]["tigong"].stringValue();
            if (kind == "tp_run") {
                auto [a, b] = ends(tprunAry);
                tigongAray.push(Value::object({{"img", "pay2_iocn1"}}));
                texts.push_back({AttributedStr("￥", a, "--￥", b, "/天"), AttributedString("徒步向导服务/天(9小时)")});
            } else if (kind == "tp_car") {
                auto [a, b] = ends(tpcarAry);
                tigongAray.push(Value::object({{"img", "pay2_iocn2"}}));
                texts.push_back({AttributedStr("￥", a, "--￥", b, "/天"), AttributedString("带车向导服务/天(9小时)")});
            } else if (kind == "pp_run_car") {
                // The transfer page shows its two per-trip prices straight from the city record,
                // one a line, where the day services show a range and a description.
                tigongAray.push(Value::object({{"img", "pay2_iocn3"}}));
                texts.push_back({AttributedColorStr("步行接送机", cityDic["pp_run"].stringValue(), "元/次"),
                                 AttributedColorStr("带车接送机", cityDic["pp_car"].stringValue(), "元/次")});
            }
        }
    const int pages = int(tigongAray.count());
    // The inner max keeps the upper bound at 0 when there are no pages; std::clamp requires that
    // its upper bound is not below its lower one.
    serviceIndex = std::clamp(serviceIndex, 0, std::max(pages - 1, 0));

    scrollView = std::make_shared<ScrollView>(Rect{0, bar->endY(), W, H - bar->endY()});
    scrollView->bounces = false;
    root->addSubview(scrollView);
    imgScrollView = std::make_shared<ScrollView>(Rect{0, 0, W, 150});
    // With dragging off, the pages move through the arrows, which change serviceIndex along with
    // the offset. A free swipe would show one service while the steppers changed another.
    imgScrollView->scrollEnabled = false;
    imgScrollView->pagingEnabled = true;
    imgScrollView->setContentSize({W * pages, 150});
    scrollView->addSubview(imgScrollView);
    for (int p = 0; p < pages; ++p) {
        // Each page starts at p * W, and the icon is centred within it: with W at 375, the second
        // page's icon sits at 532.5.
        auto icon = std::make_shared<ImageView>(Rect{W / 2 - 30 + p * W, 10, 60, 60});
        icon->setImage(picture(tigongAray[size_t(p)]["img"].stringValue()));
        imgScrollView->addSubview(icon);
        // The transfer page's second line holds a price as large as the first,
        // so both lines sit higher.
        const bool transfer = tigongAray[size_t(p)]["img"].stringValue() == "pay2_iocn3";
        // With the icon ending at 70, the transfer lines run from 78 to 108 and from 112 to 142.
        // The others run from 90 to 120 and from 120 to 140, so both layouts fit the strip's
        // height of 150.
        auto l1 = std::make_shared<Label>(Rect{p * W, icon->endY() + (transfer ? 8.0 : 20.0), W, 30});
        l1->textAlignment = TextAlignment::Center;
        l1->textColor = Color::rgb(99, 99, 99);
        l1->setAttributedText(texts[size_t(p)].first);
        imgScrollView->addSubview(l1);
        auto l2 = std::make_shared<Label>(Rect{p * W, l1->endY() + (transfer ? 4.0 : 0.0), W, transfer ? 30.0 : 20.0});
        l2->textAlignment = TextAlignment::Center;
        l2->font = Font::system(14);
        l2->textColor = Color::rgb(99, 99, 99);
        l2->setAttributedText(texts[size_t(p)].second);
        imgScrollView->addSubview(l2);
    }
    // The arrows are added to the outer scroll view, not the paged strip, so they stay put while
    // the pages slide beneath them.
    leftBtn = std::make_shared<Button>(Rect{40, 60, 40, 20});
    leftBtn->setImage(picture("chat_b1"));
    leftBtn->imageView()->setContentMode(ContentMode::ScaleAspectFit);
    leftBtn->accessibilityIdentifier = "left";
    leftBtn->addTarget(this, &YTServiceViewController::LeftCilck, TouchUpInside);
    scrollView->addSubview(leftBtn);
    rightBtn = std::make_shared<Button>(Rect{W - 80, 60, 40, 20});
    rightBtn->setImage(picture("chat_b1-1"));
    rightBtn->imageView()->setContentMode(ContentMode::ScaleAspectFit);
    rightBtn->accessibilityIdentifier = "right";
    rightBtn->addTarget(this, &YTServiceViewController::RightCilck, TouchUpInside);
    scrollView->addSubview(rightBtn);

    // The height starts at 0 because it depends on whether the transfer picker is open; relayout
    // sets it from the end of the price block.
    bgView = std::make_shared<View>(Rect{0, 150, W, 0});
    bgView->setBackgroundColor(Color::white());
    scrollView->addSubview(bgView);
    bgView->addSubview(plainLabel({0, 20, W, 20}, "选择时间", 14, Color::gray(), TextAlignment::Center));
    auto dateBox = std::make_shared<Button>(Rect{20, 50, W - 40, 50});
    dateBox->setBorderColor(Color::gray());
    dateBox->setBorderWidth(1);
    dateBox->setCornerRadius(15);
    dateBox->setClipsToBounds(true);
    dateBox->accessibilityIdentifier = "dateBox";
    dateBox->addTarget(this, &YTServiceViewController::dateCilck, TouchUpInside);
    bgView->addSubview(dateBox);
    dateLab = std::make_shared<Label>(Rect{0, 0, 0, 0});
    dateLab->textColor = Color::lightGray();
    dateLab->textAlignment = TextAlignment::Center;
    // The label lies over the button, so it takes no touches of its own and a tap on the text
    // still opens the calendar.
    dateLab->setUserInteractionEnabled(false);
    dateBox->addSubview(dateLab);
    dateArrow = std::make_shared<ImageView>(Rect{0, 20, 5, 10});
    dateArrow->setImage(picture("ke_box_arrow"));
    dateBox->addSubview(dateArrow);
    // Has to follow the addSubview calls: fitDateText measures against the label's superview and
    // returns early without one.
    fitDateText(dateLab, dateArrow, "选择行程时间");
    bgView->addSubview(line({20, dateBox->endY() + 20, W - 40, 0.5}, Color::lightGray()));
    renLab = plainLabel({0, dateBox->endY() + 40.5, W, 20}, "选择人数", 14, Color::gray(), TextAlignment::Center);
    bgView->addSubview(renLab);
    auto minus = std::make_shared<Button>(Rect{40, renLab->endY() + 15, 50, 40});
    iconButton(minus, "ke_btn_jian", "－", Color::rgb(31, 132, 223));
    minus->accessibilityIdentifier = "minus";
    minus->addTarget(this, &YTServiceViewController::JianCilck, TouchUpInside);
    bgView->addSubview(minus);
    // The width is what remains once the minus button, the gaps of 10 and an equal space on the
    // right are taken off. With W at 375, minus ends at 90, the box runs from 100 to 275 and plus
    // from 285 to 335, which leaves the same margin of 40 at both ends.
    auto countBox = std::make_shared<View>(Rect{minus->endX() + 10, renLab->endY() + 10, W - 20 - 2 * minus->endX(), 50});
    countBox->setBorderColor(Color::gray());
    countBox->setBorderWidth(1);
    countBox->setCornerRadius(15);
    countBox->setClipsToBounds(true);
    bgView->addSubview(countBox);
    renshuLab = plainLabel(countBox->bounds(), "", 15, Color::black(), TextAlignment::Center);
    countBox->addSubview(renshuLab);
    auto plus = std::make_shared<Button>(Rect{countBox->endX() + 10, renLab->endY() + 15, 50, 40});
    iconButton(plus, "ke_btn_jia", "＋", Color::rgb(31, 132, 223));
    plus->accessibilityIdentifier = "plus";
    plus->addTarget(this, &YTServiceViewController::JiaCilck, TouchUpInside);
    bgView->addSubview(plus);
    auto countLine = line({20, countBox->endY() + 10, W - 40, 0.5}, Color::lightGray());
    bgView->addSubview(countLine);

    // Clipping is what hides the picker: its children are placed once, and showPage switches the
    // height between 0 and 110. Without clipping they would still be drawn over the price block at
    // height 0.
    pickView = std::make_shared<View>(Rect{0, countLine->endY(), W, 0});
    pickView->setClipsToBounds(true);
    bgView->addSubview(pickView);
    pickView->addSubview(plainLabel({0, 10, W, 20}, "方式", 14, Color::gray(), TextAlignment::Center));
    const double bw = (W - 50) / 2;
    walkBtn = std::make_shared<Button>(Rect{20, 40, bw, 50});
    carBtn = std::make_shared<Button>(Rect{20 + bw + 10, 40, bw, 50});
    // The last two tuple members are pointers to the label and image fields, so the loop fills the
    // members that paintPicker recolours later. PickCilck tells the buttons apart by the tags 400
    // and 401.
    for (auto [b, tag, text, lab, img] :
         {std::tuple{walkBtn, 400, "步行接机", &walkLab, &walkImgView}, std::tuple{carBtn, 401, "带车接机", &carLab, &carImgView}}) {
        b->setTag(tag);
        b->setBorderColor(Color::gray());
        b->setBorderWidth(1);
        b->setCornerRadius(15);
        b->addTarget(this, &YTServiceViewController::PickCilck, TouchUpInside);
        *lab = plainLabel({0, 15, 0, 20}, text, 14, Color::black(), TextAlignment::Right);
        // The text is measured first so that its middle can sit 7 left of the button's middle,
        // which makes room for the tick that starts 10 after it.
        const double textW = std::ceil((*lab)->sizeThatFits({bw, 20}).width);
        (*lab)->setFrame({bw / 2 - 7 - textW / 2, 15, textW, 20});
        (*lab)->setUserInteractionEnabled(false);
        b->addSubview(*lab);
        *img = std::make_shared<ImageView>(Rect{(*lab)->endX() + 10, 25 - 7, 15, 11});
        b->addSubview(*img);
        pickView->addSubview(b);
    }
    // Bridges the gap of 10 between the two buttons at half their height: they start at 40 and are
    // 50 tall, hence 65.
    pickView->addSubview(line({walkBtn->endX(), 65, 10, 1}, Color::gray()));
    // Falls at 109, just inside the open picker height of 110 that showPage sets. Moving the
    // buttons down means raising that height too.
    pickView->addSubview(line({20, walkBtn->endY() + 19, W - 40, 0.5}, Color::lightGray()));

    nomeyView = std::make_shared<View>(Rect{0, pickView->endY(), W, 0});
    bgView->addSubview(nomeyView);
    nomeyView->addSubview(plainLabel({0, 10, W, 20}, "需要费用", 14, Color::gray(), TextAlignment::Center));
    nomeyLab3 = plainLabel({0, 40, W, 30}, "", 15, Color::black(), TextAlignment::Center);
    nomeyLab3->accessibilityIdentifier = "price";
    nomeyView->addSubview(nomeyLab3);
    xianhuaImgView = std::make_shared<ImageView>(Rect{0, nomeyLab3->endY() + 10, W, 6});
    xianhuaImgView->setImage(picture("chat_a1"));
    nomeyView->addSubview(xianhuaImgView);
    // Fixes the block's height at 86, the end of the decoration under the price. Its top is
    // provisional, as pickView is still closed here; relayout moves it and keeps the height.
    nomeyView->setFrame({0, pickView->endY(), W, xianhuaImgView->endY()});

    // The top of 0 is a placeholder until relayout puts the button below the white block.
    determineBtn = roundButton({20, 0, W - 40, 50}, "确定", kBlue);
    determineBtn->setBorderWidth(0);
    determineBtn->addTarget(this, &YTServiceViewController::DetermineCilck, TouchUpInside);
    scrollView->addSubview(determineBtn);

    // Opening state.
    tubumoney = earlier::servicePriceCents(tprunAry, 1, 1);
    daichemoney = earlier::servicePriceCents(tpcarAry, 1, 1);
    // Transfers open on foot when the guide offers that, otherwise by car. An earlier transfer
    // choice overrides this below.
    iswalk = guideDic["service"]["pp_run"].intValue() == 1;
    // Each of the three restore blocks fills a date list, which from then on has a value and
    // counts as answered in DetermineCilck. A service missing from totalDic keeps the state it
    // had.
    if (totalDic["tubu"].isObject()) {
        dateArray = textList(totalDic["tubu"]["date"]);
        // The bounds are applied to the 64-bit value before it is narrowed to int, so an oversized
        // number ends at the ceiling instead of being cut to an unrelated one. A count of 0
        // becomes 1.
        renshuNumber = int(std::clamp<int64_t>(totalDic["tubu"]["renshu"].intValue(), 1, rules::kMaxServiceTravellers));
        // An earlier amount that cannot be read is priced again from the table.
        tubumoney = rules::orderAmount(totalDic["tubu"]["nomey"]);
        // An empty date list is priced as one day, as recompute does, so the same state gives the
        // same amount in both places.
        if (!tubumoney)
            tubumoney = earlier::servicePriceCents(tprunAry, renshuNumber, std::max(1, int(dateArray->size())));
    }
    if (totalDic["daiche"].isObject()) {
        dateArray1 = textList(totalDic["daiche"]["date"]);
        renshuNumber1 = int(std::clamp<int64_t>(totalDic["daiche"]["renshu"].intValue(), 1, rules::kMaxServiceTravellers));
        daichemoney = rules::orderAmount(totalDic["daiche"]["nomey"]);
        if (!daichemoney)
            daichemoney = earlier::servicePriceCents(tpcarAry, renshuNumber1, std::max(1, int(dateArray1->size())));
    }
    if (totalDic["jieji"].isObject()) {
        dateArray2 = textList(totalDic["jieji"]["date"]);
        // Trips go on without a limit of their own; the count is bounded only
        // so that it stays a count, and its price past the ceiling is none.
        renshuNumber2 = int(std::clamp<int64_t>(totalDic["jieji"]["renshu"].intValue(), 1, kMostTrips));
        // Must match the text DetermineCilck writes, character for character; any other text is
        // read as by car. It is set ahead of the amount because transferPrice picks the per-trip
        // price by iswalk.
        iswalk = totalDic["jieji"]["iswalk"].stringValue() == "徒步接机";
        jiejimoney = rules::orderAmount(totalDic["jieji"]["nomey"]);
        if (!jiejimoney) jiejimoney = transferPrice();
    }
    // Brings the strip to the page in serviceIndex, which may have been given a starting value
    // before the page loaded. There is no animation, unlike the arrows.
    imgScrollView->setContentOffset({serviceIndex * W, 0});
    paintPicker();
    // Passing false keeps a restored transfer amount on screen instead of replacing it with a
    // fresh calculation.
    showPage(false);
    // Without an earlier choice the page opens on the price as the city sends it.
    const std::string kind = currentKind();
    // These branches change the label alone and leave the stored amounts untouched. The raw text
    // stays until a later recompute or showPage replaces it with a formatted amount. An empty day
    // table shows "--".
    if (kind == "pay2_iocn3" && !totalDic["jieji"].isObject())
        nomeyLab3->setAttributedText(ColorAttributedStringTwo("￥", cityDic[iswalk ? "pp_run" : "pp_car"].stringValue()));
    else if (kind == "pay2_iocn2" && !totalDic["daiche"].isObject())
        nomeyLab3->setAttributedText(ColorAttributedStringTwo("￥", ends(tpcarAry).first));
    else if (kind == "pay2_iocn1" && !totalDic["tubu"].isObject())
        nomeyLab3->setAttributedText(ColorAttributedStringTwo("￥", ends(tprunAry).first));
}

// Gives the signs and the unit size 15 and the two amounts size 25. The size list and the parts
// list are read with one index, so they must stay equally long.
AttributedString YTServiceViewController::AttributedStr(const std::string& str1, const std::string& str2,
                                                        const std::string& str3, const std::string& str4,
                                                        const std::string& str5) {
    AttributedString s;
    const double sizes[] = {15, 25, 15, 25, 15};
    const std::string* parts[] = {&str1, &str2, &str3, &str4, &str5};
    for (int i = 0; i < 5; ++i) {
        // The start is taken before the part is appended, and the run length is counted in UTF-16
        // units, not bytes: "￥" is three bytes in UTF-8 but one unit. For "￥", "300", "--￥",
        // "500", "/天" the runs start at 0, 1, 4, 7 and 10.
        const size_t at = s.length();
        s.text += *parts[i];
        s.addFont(at, utf16Length(*parts[i]), Font::system(sizes[i]));
    }
    return s;
}

AttributedString YTServiceViewController::AttributedColorStr(const std::string& a, const std::string& b,
                                                             const std::string& c) {
    AttributedString s;
    appendRun(s, a, Font::system(14), Color::rgb(95, 85, 85));
    appendRun(s, b, Font::named("Arial-BoldMT", 30), Color::rgb(95, 85, 85));
    appendRun(s, c, Font::system(14), Color::rgb(95, 85, 85));
    return s;
}

AttributedString YTServiceViewController::ColorAttributedStringTwo(const std::string& sign, const std::string& amount) {
    AttributedString s;
    appendRun(s, sign, Font::system(15), Color::gray());
    appendRun(s, amount, Font::named("Arial-BoldMT", 25), kOrange);
    return s;
}

// Paints from iswalk alone and leaves the price to the caller, so a change of iswalk needs
// recompute as well. A null image clears the tick on the way not chosen.
void YTServiceViewController::paintPicker() {
    walkLab->textColor = iswalk ? Color::black() : Color::lightGray();
    carLab->textColor = iswalk ? Color::lightGray() : Color::black();
    walkImgView->setImage(iswalk ? picture("pay2_textbox_icon2") : nullptr);
    carImgView->setImage(iswalk ? nullptr : picture("pay2_textbox_icon2"));
}

// Takes an amount that may be absent. In that case a fixed text appears without the currency sign,
// so an unusable price cannot be read as zero.
void YTServiceViewController::showPrice(const rules::Amount& cents) {
    if (!cents) return nomeyLab3->setAttributedText(ColorAttributedStringTwo("", kUnreadableAmount));
    nomeyLab3->setAttributedText(ColorAttributedStringTwo("￥", formatCents(*cents)));
}

// Multiplies the price of one trip by the trip count; the number of dates plays no part. At 150 a
// trip, 3 trips come to 450, whether they fall on one date or three. It depends on iswalk and
// renshuNumber2, so both must be current before the call.
rules::Amount YTServiceViewController::transferPrice() const {
    // A per-trip price past the ceiling is none, as one that is no amount.
    const rules::Amount perTrip = rules::priceAmount(cityDic[iswalk ? "pp_run" : "pp_car"]);
    return perTrip ? rules::timesCount(*perTrip, renshuNumber2) : rules::Amount();
}

// Prices the page on screen from its own count and dates, stores the result in that service's
// amount and shows it. DetermineCilck uses the stored amounts without recalculating, so any change
// to a count, a date list or iswalk has to end here.
void YTServiceViewController::recompute() {
    const std::string kind = currentKind();
    if (kind == "pay2_iocn3") {
        jiejimoney = transferPrice();
        return showPrice(jiejimoney);
    }
    const bool walk = kind != "pay2_iocn2";
    const auto& dates = walk ? dateArray : dateArray1;
    // No dates yet, or an empty list, counts as one day: 3 travellers without dates are shown the
    // price of 3 for a single day. With 4 dates, days is 4.
    const int days = dates && !dates->empty() ? int(dates->size()) : 1;
    auto price = earlier::servicePriceCents(walk ? tprunAry : tpcarAry, walk ? renshuNumber : renshuNumber1, days);
    (walk ? tubumoney : daichemoney) = price;
    showPrice(price);
}

// Repaints everything that differs between pages from the stored state. The day services show
// their stored amount as it is, since recompute keeps it up to date. The transfer amount is
// recalculated on request, because it may have no value before that page is first reached.
void YTServiceViewController::showPage(bool recomputeTransfer) {
    const std::string kind = currentKind();
    const bool transfer = kind == "pay2_iocn3";
    // Only the height changes here; the blocks below move when relayout runs at the end, so that
    // call has to come after this line.
    pickView->setFrame({0, pickView->Y(), pickView->W(), transfer ? 110.0 : 0.0});
    renLab->setText(transfer ? "选择次数" : "选择人数");
    const auto& dates = datesOfKind(kind);
    fitDateText(dateLab, dateArrow,
                dates && !dates->empty() ? format("共%d天", int(dates->size())) : std::string("选择行程时间"));
    if (transfer) {
        renshuLab->setAttributedText(ColorAttributedString(std::to_string(renshuNumber2), "次"));
        if (recomputeTransfer) recompute();
        else showPrice(jiejimoney);
    } else {
        const bool walk = kind != "pay2_iocn2";
        renshuLab->setAttributedText(ColorAttributedString(std::to_string(walk ? renshuNumber : renshuNumber1), "名"));
        showPrice(walk ? tubumoney : daichemoney);
    }
    const int pages = int(tigongAray.count());
    // Both tests hold with a single page, and also with none, where pages - 1 is -1, so neither
    // arrow shows.
    leftBtn->setAlpha(serviceIndex == 0 ? 0 : 1);
    leftBtn->setHidden(serviceIndex == 0);
    rightBtn->setAlpha(serviceIndex >= pages - 1 ? 0 : 1);
    rightBtn->setHidden(serviceIndex >= pages - 1);
    relayout();
}

// Works from top to bottom, each frame built on the end of the one before, so the order of the
// lines must be kept. Opening the picker from 0 to 110 moves the button and the end of the scroll
// content down by 110.
void YTServiceViewController::relayout() {
    nomeyView->setFrame({0, pickView->endY(), nomeyView->W(), nomeyView->H()});
    bgView->setFrame({0, 150, bgView->W(), nomeyView->endY()});
    determineBtn->setFrame({20, bgView->endY() + 20, determineBtn->W(), 50});
    scrollView->setContentSize({scrollView->W(), determineBtn->endY() + 20});
}

// serviceIndex changes before the offset and the repaint because both read it. At the first page
// nothing happens.
void YTServiceViewController::LeftCilck() {
    if (serviceIndex <= 0) return;
    --serviceIndex;
    imgScrollView->setContentOffset({serviceIndex * imgScrollView->W(), 0}, true);
    showPage(true);
}

// Stops at the last page. With no pages the limit is -1, so index 0 already returns.
void YTServiceViewController::RightCilck() {
    if (serviceIndex >= int(tigongAray.count()) - 1) return;
    ++serviceIndex;
    imgScrollView->setContentOffset({serviceIndex * imgScrollView->W(), 0}, true);
    showPage(true);
}

void YTServiceViewController::JianCilck() {
    const std::string kind = currentKind();
    if (kind == "pay2_iocn3") {
        // The trip count may not drop below the number of chosen dates. With 3 dates, 4 can go
        // down to 3, but the next tap would give 2 and is ignored. Without dates the lower limit
        // is 1.
        const int floor = dateArray2 ? int(dateArray2->size()) : 0;
        if (renshuNumber2 <= 1 || renshuNumber2 - 1 < floor) return;
        --renshuNumber2;
        renshuLab->setAttributedText(ColorAttributedString(std::to_string(renshuNumber2), "次"));
        return recompute();
    }
    // A reference to the current service's own counter, so the steps below change the member and
    // leave the other service's count alone.
    int& n = kind == "pay2_iocn2" ? renshuNumber1 : renshuNumber;
    if (n <= 1) return;
    --n;
    renshuLab->setAttributedText(ColorAttributedString(std::to_string(n), "名"));
    recompute();
}

void YTServiceViewController::JiaCilck() {
    const std::string kind = currentKind();
    if (kind == "pay2_iocn3") {
        // At the trip ceiling the tap is ignored without a message, unlike the traveller ceiling
        // below.
        if (renshuNumber2 >= kMostTrips) return;
        ++renshuNumber2;
        renshuLab->setAttributedText(ColorAttributedString(std::to_string(renshuNumber2), "次"));
        return recompute();
    }
    int& n = kind == "pay2_iocn2" ? renshuNumber1 : renshuNumber;
    // At the ceiling the count stays where it is and the user is told; the label and price are
    // still refreshed below with the unchanged count.
    if (n >= rules::kMaxServiceTravellers) {
        alertShowWithMsg("超过8人请联系客服");
        n = rules::kMaxServiceTravellers;
    } else {
        ++n;
    }
    renshuLab->setAttributedText(ColorAttributedString(std::to_string(n), "名"));
    recompute();
}

// The guide's switch is checked before iswalk is touched, so a refused tap leaves the earlier way,
// its tick and its price as they were.
void YTServiceViewController::PickCilck(const ViewPtr& sender) {
    const bool walk = sender->tag() == 400;
    if (guideDic["service"][walk ? "pp_run" : "pp_car"].intValue() != 1)
        return alertShowWithMsg(walk ? "该小9未提供徒步接送机服务" : "该小9未提供带车接送机服务");
    iswalk = walk;
    paintPicker();
    recompute();
}

// Registers for the answer before the calendar is pushed, so it is listening by the time the user
// can choose. The calendar gets the dates of all three services; one not yet answered and one with
// no dates both arrive as an empty list.
void YTServiceViewController::dateCilck() {
    observe(this, YTCalendarViewController::kAnswer, &YTServiceViewController::CalendarNotif);
    auto calendar = std::make_shared<YTCalendarViewController>();
    calendar->guideDic = guideDic;
    calendar->tubuArray = valueList(dateArray.value_or(std::vector<std::string>{}));
    calendar->daicheArray = valueList(dateArray1.value_or(std::vector<std::string>{}));
    calendar->jiejiArray = valueList(dateArray2.value_or(std::vector<std::string>{}));
    calendar->tigongAray = tigongAray;
    calendar->serviceIndex = serviceIndex;
    if (auto nav = navigationController()) nav->pushViewController(calendar, true);
}

// Stores the answer under the service on the current page, since the code takes the dates from the
// notification and the service from currentKind.
void YTServiceViewController::CalendarNotif(const Notification& n) {
    const std::string kind = currentKind();
    auto& dates = datesOfKind(kind);
    dates = textList(n.userInfo["date"]);
    fitDateText(dateLab, dateArrow,
                dates->empty() ? std::string("选择行程时间") : format("共%d天\t        ", int(dates->size())));
    if (kind == "pay2_iocn3") {
        // Raises the trip count to at least one per date and never lowers it: a count of 2 with 5
        // dates becomes 5, while 7 stays 7. This keeps the lower limit JianCilck relies on, and it
        // must precede recompute, which prices by this count.
        renshuNumber2 = std::max(renshuNumber2, int(dates->size()));
        renshuLab->setAttributedText(ColorAttributedString(std::to_string(renshuNumber2), "次"));
    }
    recompute();
    // Ends the registration made in dateCilck, which makes a new one each time the calendar is
    // opened.
    stopObserving(this, YTCalendarViewController::kAnswer);
}

// Builds the answer from every service that has been answered, not just the page on screen. It
// refuses when none has a date, or when an answered one has no price.
void YTServiceViewController::DetermineCilck() {
    Value record = Value::object();
    const bool any = (dateArray && !dateArray->empty()) || (dateArray1 && !dateArray1->empty()) ||
                     (dateArray2 && !dateArray2->empty());
    if (!any) return alertShowWithMsg("请选择你要的向导服务时间");
    // A choice without a usable price is not handed back as costing nothing.
    if ((dateArray && !tubumoney) || (dateArray1 && !daichemoney) || (dateArray2 && !jiejimoney))
        return alertShowWithMsg("服务不可预订");
    // The amounts can be dereferenced here because the check above has returned if an answered
    // service lacks one. Counts and amounts go out as text under the keys viewDidLoad reads back,
    // so a change to a key or format must be made in both places.
    if (dateArray)
        record.set("tubu", Value::object({{"renshu", std::to_string(renshuNumber)},
                                          {"date", valueList(*dateArray)},
                                          {"nomey", formatCents(*tubumoney)}}));
    if (dateArray1)
        record.set("daiche", Value::object({{"renshu", std::to_string(renshuNumber1)},
                                            {"date", valueList(*dateArray1)},
                                            {"nomey", formatCents(*daichemoney)}}));
    if (dateArray2)
        record.set("jieji", Value::object({{"renshu", std::to_string(renshuNumber2)},
                                           {"date", valueList(*dateArray2)},
                                           {"nomey", formatCents(*jiejimoney)},
                                           {"iswalk", iswalk ? "徒步接机" : "带车接机"}}));
    // The one place where choices are handed back. Leaving through backClick posts nothing, so
    // edits made on this page are dropped with it.
    NotificationCenter::defaultCenter().post(kAnswer, record);
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// Replaces the plain back step with a question. The page is popped from
// alertViewClickedButtonAtIndex, which recognises this alert by the tag 5100.
void YTServiceViewController::backClick(ViewPtr) {
    auto alert = std::make_shared<AlertView>("提示", "你未确定行程，确认要退出预定吗？", sharedAs<AlertViewDelegate>(this),
                                             std::string("取消"), std::vector<std::string>{"确定"});
    alert->setTag(5100);
    alert->show();
}

void YTServiceViewController::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
    // Alerts with another tag belong to the base class and must be passed on, or its own dialogs
    // would stop responding.
    if (alert.tag() != 5100) return YTBaseViewController::alertViewClickedButtonAtIndex(alert, index);
    // Index 1 is the confirm button, the first after cancel; any other index closes the question
    // and stays on the page.
    if (index == 1)
        if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// The order detail's two tables (the booked services with their flight rows,
// and the order's comment), the flight change, the picture viewer, and the
// hand-offs of the bar to the chat, the itinerary screens and the rating.

#include <cmath>

#include "screenkit/BookingParts.h"
#include "discover/GuidePageSupport.h"
#include "net/RQHttpKit.h"
#include "net/SignedInState.h"
#include "orders/YTFormulateTripViewController.h"
#include "orders/YTChoiceOrderDetailsViewController.h"
#include "orders/YTOrderDetails15ViewController.h"
#include "orders/YTOrderEvaluationViewController.h"
#include "orders/YTSeeTripViewController.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Text.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"
#include "rules/OrderServices.h"

using namespace plat;
using booking::hairline;
using booking::makeLabel;
using booking::whiteBlock;

namespace {

Color grey(int v) { return Color::rgb(v, v, v); }

// A service's section header; keeps that service's pictures for the viewer.
class ServiceHeaderView : public View {
public:
    explicit ServiceHeaderView(Rect frame) : View(frame) {}
    PLAT_CLASS_NAME(ServiceHeaderView)
    Value pictures = Value::array();
};

// The stretchable line under a table's title.
ViewPtr titleLine(Rect frame) {
    auto line = std::make_shared<ImageView>(frame);
    line->setImage(imageNamed("all_main_xx"));
    line->setContentMode(ContentMode::ScaleToFill);
    return line;
}

}  // namespace

// Four texts: black, grey, red, grey.
AttributedString YTChoiceOrderDetailsViewController::peiYouAttributedColorStr(const std::string& a, const std::string& b,
                                                                             const std::string& c,
                                                                             const std::string& d) {
    // The whole text is joined first and then coloured range by range. Each length comes from
    // AttributedString itself and not from std::string, whose size counts bytes: in UTF-8 the four
    // characters of "陪游服务" take 12.
    AttributedString out(a + b + c + d);
    size_t at = 0;
    for (const auto& [text, colour] : {std::pair{a, Color::black()}, std::pair{b, grey(150)},
                                       std::pair{c, booking::priceRed()}, std::pair{d, grey(150)}}) {
        const size_t n = AttributedString(text).length();
        out.addColor(at, n, colour);
        at += n;
    }
    return out;
}

// ---- services table ----

double YTOrderDetails15ViewController::addServicesTable(double W, double y) {
    // The table starts with its full width and no height, is filled, and is then measured and
    // stretched to its content. The result is that height, so y plus the result is the table's
    // lower edge.
    const bool line = detailKind() == rules::DetailKind::FeaturedLine;
    tableView = std::make_shared<TableView>(Rect{0, y, W, 0});
    tableView->setSeparatorStyle(TableViewCellSeparatorStyle::None);
    tableView->setBackgroundColor(Color::clear());
    tableView->bounces = false;
    tableView->setRowHeight(50);
    tableView->accessibilityIdentifier = "servicesTable";
    // The controller must already be owned by a shared_ptr, or shared_from_this throws. The
    // pointers below share that ownership while pointing at the data source and delegate bases.
    auto me = std::static_pointer_cast<YTOrderDetails15ViewController>(shared_from_this());
    tableView->setDataSource(std::shared_ptr<TableViewDataSource>(me, me.get()));
    tableView->setDelegate(std::shared_ptr<TableViewDelegate>(me, me.get()));

    // A featured line needs 100 points: 40 for the title, then the companion text from 50 to 70
    // and the note from 70 to 90. Other orders show the title alone.
    auto header = whiteBlock({0, 0, W, line ? 100.0 : 40.0});
    header->addSubview(hairline({0, 0, W, 1}));
    if (line) {
        header->addSubview(makeLabel({15, 0, W - 30, 40}, "旅游服务", 15, grey(130)));
        header->addSubview(titleLine({15, 40, W - 15, 1}));
        auto companion = makeLabel({15, 50, W - 105, 20}, "", 14);
        companion->setAttributedText(YTChoiceOrderDetailsViewController::peiYouAttributedColorStr("陪游服务", "(包含此服务，", "必选项", ")"));
        header->addSubview(companion);
        header->addSubview(makeLabel({15, 70, W - 30, 20}, "具体是徒步/带车陪游服务根据线路安排而定", 13, grey(150)));
        auto price = makeLabel({W - 85, 50, 70, 20}, "", 14, booking::priceRed(), TextAlignment::Right);
        price->accessibilityIdentifier = "packagePrice";
        if (auto p = rules::packagePrice(detailPriceArray, renshu_index))
            price->setAttributedText(cityAttributedColorStr("￥" + p->whole, "." + p->fraction));
        else
            price->setText("暂无");  // as the price view says for travellers the line has no price for
        header->addSubview(price);
        // Separates the header from the first service, so it is left out when there is none. Its
        // 0.5 points end exactly at the header's height of 100.
        if (serviceAry().count() > 0) {
            auto bottom = std::make_shared<View>(Rect{15, 99.5, W - 15, 0.5});
            bottom->setBackgroundColor(grey(216));
            header->addSubview(bottom);
        }
    } else {
        header->addSubview(makeLabel({15, 0, W - 30, 40}, "旅游服务", 16, Color::black()));
        header->addSubview(titleLine({15, 39, W - 15, 1}));
    }
    tableView->setTableHeaderView(header);
    auto footer = std::make_shared<View>(Rect{0, 0, W, 20});
    footer->setBackgroundColor(Color::clear());
    footer->addSubview(hairline({0, 0, W, 1}));
    tableView->setTableFooterView(footer);
    // The reload has to come before the measuring, since the content height is the sum of what the
    // data source and delegate methods below answer.
    tableView->reloadData();
    const double h = tableView->contentSize().height;
    tableView->setFrame({0, y, W, h});
    scrollView->addSubview(tableView);
    return h;
}

std::vector<bool> YTOrderDetails15ViewController::isExpland() {
    // One flag for each service, in the same order as the sections, so a section number can index
    // the result.
    std::vector<bool> flags;
    for (const auto& s : serviceAry().items()) flags.push_back(rules::hasFlight(s));
    return flags;
}

Value& YTOrderDetails15ViewController::hangBanArray() {
    // Built at the first call and then kept, because it also holds the traveller's edits; building
    // it again would lose them. A flag marks it as built, so that an empty list counts too.
    // Callers get a reference to the kept list, not a copy.
    if (!hangBanBuilt_) {
        hangBanBuilt_ = true;
        hangBanArray_ = rules::flightList(serviceAry(), dataDic["fligt"]);
    }
    return hangBanArray_;
}

int YTOrderDetails15ViewController::numberOfSectionsInTableView(TableView& tv) {
    // This controller serves both tables, and each of these methods tells them apart by address.
    // Whatever is not the comment table is taken for the services table.
    if (&tv == CommentTableView.get()) return 1;
    return int(serviceAry().count());
}

int YTOrderDetails15ViewController::numberOfRowsInSection(TableView& tv, int section) {
    if (&tv == CommentTableView.get()) return 1;
    // A service with a flight has one row for it, and the others are a header alone. A section
    // outside the list gets no rows.
    auto flags = isExpland();
    return section >= 0 && size_t(section) < flags.size() && flags[size_t(section)] ? 1 : 0;
}

std::optional<double> YTOrderDetails15ViewController::heightForHeaderInSection(TableView& tv, int section) {
    if (&tv == CommentTableView.get()) return 0.0;
    // Must be the same call with the same width as in viewForHeaderInSection, or the header's
    // content would not fit the space given to it.
    return booking::serviceHeaderHeight(serviceAry()[size_t(section)], tv.bounds().width());
}

std::optional<double> YTOrderDetails15ViewController::heightForRowAtIndexPath(TableView& tv, const IndexPath&) {
    // The comment's height is known once its row is laid out, so a complete row is built here just
    // to be measured.
    if (&tv == CommentTableView.get()) return commentCell(tv)->frame().height();
    // The flight box is 30 high with 10 above and 10 below.
    return 50.0;
}

ViewPtr YTOrderDetails15ViewController::viewForHeaderInSection(TableView& tv, int section) {
    if (&tv == CommentTableView.get()) return nullptr;
    const Value& s = serviceAry()[size_t(section)];
    const double W = tv.bounds().width();
    const double h = booking::serviceHeaderHeight(s, W);
    auto header = std::make_shared<ServiceHeaderView>(Rect{0, 0, W, h});
    header->setBackgroundColor(Color::white());
    header->setClipsToBounds(true);
    header->accessibilityIdentifier = format("serviceHeader%d", int64_t(section));
    header->addSubview(makeLabel({15, 10, W - 125, 20}, s["SERVICE_TITLE"].stringValue(), 14));
    header->addSubview(makeLabel({15, 30, W - 50, 20}, s["SERVICE_CONTENT"].stringValue(), 13, grey(150)));
    auto price = makeLabel({W - 95, 10, 80, 20}, "", 14, booking::priceRed(), TextAlignment::Right);
    price->accessibilityIdentifier = format("servicePrice%d", int64_t(section));
    // Without an amount the label stays in place with no text.
    if (auto amount = rules::serviceHeaderPrice(s, renshu_index, dataDic["days"].intValue(), detailKind()))
        price->setAttributedText(booking::amountText(*amount, 14, 11, booking::priceRed()));
    header->addSubview(price);
    // The header carries all the pictures while the buttons show those of headerPictures. A
    // button's position is used as the index into the full list, so the shown ones must be its
    // first entries in the same order.
    for (const auto& p : rules::allServicePictures(s)) header->pictures.push(p);
    const auto shown = rules::headerPictures(s);
    // Three columns share the width left by two margins of 15 and two gaps of 10. At W = 320 each
    // is 90 wide and 60 high, starting at 15, 115 and 215, and the last ends at 305.
    const double w = (W - 50) / 3;
    for (size_t i = 0; i < shown.size(); ++i) {
        auto b = std::make_shared<Button>(Rect{15 + double(i) * (w + 10), 60, w, w / 6 * 4});
        b->setBackgroundColor(grey(200));
        b->setCornerRadius(3);
        b->setClipsToBounds(true);
        // The tag carries the picture's position, which tempBtnClick gets back by subtracting the
        // same base.
        b->setTag(rules::kServicePictureTag + int64_t(i));
        if (auto iv = b->imageView()) iv->setContentMode(ContentMode::ScaleAspectFill);
        setButtonImageWithURL(b, shown[i], StateNormal);
        b->addTarget(this, &YTOrderDetails15ViewController::tempBtnClick, TouchUpInside);
        header->addSubview(b);
    }
    // The last section has no line of its own, since the table's footer begins with one.
    if (size_t(section) + 1 < serviceAry().count()) {
        auto bottom = std::make_shared<View>(Rect{15, h - 0.5, W - 15, 0.5});
        bottom->setBackgroundColor(grey(216));
        header->addSubview(bottom);
    }
    return header;
}

TableViewCellPtr YTOrderDetails15ViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& indexPath) {
    if (&tv == CommentTableView.get()) return commentCell(tv);
    return flightCell(tv, indexPath.section);
}

TableViewCellPtr YTOrderDetails15ViewController::flightCell(TableView& tv, int section) {
    auto cell = tv.dequeueReusableCellWithIdentifier("cell");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "cell");
    cell->setBackgroundColor(Color::clear());
    cell->selectionStyle = TableViewCellSelectionStyle::None;
    auto content = cell->contentView();
    // A reused cell still holds the box and button of its earlier section. The loop runs over a
    // copy because each removal changes the cell's own list.
    for (auto v : std::vector<ViewPtr>(content->subviews())) v->removeFromSuperview();
    const double W = tv.bounds().width();

    auto box = whiteBlock({15, 10, W - 30, 30});
    auto field = std::make_shared<TextField>(Rect{5, 0, W - 40, 30});
    field->font = Font::system(13);
    // The field is for display; a change goes through the button and its alert.
    field->setUserInteractionEnabled(false);
    // modifyHangBanClick and flightSuccessful find the field again by this tag, so it must stay
    // tied to the section number.
    field->setTag(rules::kFlightFieldTag + section);
    field->placeholder = isGuide ? "暂未填写航班信息" : "下单后也可以进行添加或修改(选填)";
    const bool line = detailKind() == rules::DetailKind::FeaturedLine;
    auto caption = makeLabel({0, 0, line ? 60.0 : 65.0, 30}, line ? "航班信息" : "航班信息:", 14);
    field->setLeftView(caption);
    field->leftViewMode = TextFieldViewMode::Always;
    const Value& s = serviceAry()[size_t(section)];
    // Looked up by the service's ID in the kept list, so a row built again shows what that list
    // holds by then.
    field->setText(rules::flightNameFor(hangBanArray(), s["ID"].stringValue()));
    field->accessibilityIdentifier = format("flight%d", int64_t(section));
    box->addSubview(field);
    content->addSubview(box);

    // The button appears for the traveller, not the guide, and then while the order's status is 0
    // or 1 and is_confirm_payment is not 2.
    const bool editable = !isGuide && (OrderStatusIndex == 0 || OrderStatusIndex == 1) && is_confirm_payment != 2;
    if (editable) {
        box->setBackgroundColor(Color::clear());
        // The field leaves room for the button over its right end.
        field->setFrame({5, 0, W - 40 - 55, 30});
        // The button ends at W - 15, level with the box. The shortened field ends at 15 + 5 + W -
        // 95 = W - 75, ten points before the button starts.
        auto modify = std::make_shared<Button>(Rect{W - 65, 10, 50, 30});
        modify->setTitle("修改");
        modify->setTitleColor(Color::black());
        modify->titleLabel()->font = Font::system(14);
        modify->setBackgroundColor(Color::white());
        modify->setCornerRadius(2);
        modify->setTag(rules::kFlightButtonTag + section);
        modify->addTarget(this, &YTOrderDetails15ViewController::modifyHangBanClick, TouchUpInside);
        content->addSubview(modify);
    }
    return cell;
}

// ---- flight change ----

void YTOrderDetails15ViewController::modifyHangBanClick(ViewPtr sender) {
    if (!sender) return;
    // Undoes the tag set in flightCell to give the section number. It is kept in a member because
    // flightSuccessful needs it when the answer arrives.
    cellIndex = sender->tag() - rules::kFlightButtonTag;
    // The field may not be found, in which case the alert opens with an empty text.
    auto field = tableView ? std::dynamic_pointer_cast<TextField>(tableView->viewWithTag(cellIndex + rules::kFlightFieldTag))
                           : nullptr;
    // Nothing is changed or sent here: the controller is the alert's delegate, and the request
    // itself is made in flightLoadData.
    auto alert = std::make_shared<AlertView>("修改航班信息", "", sharedAs<AlertViewDelegate>(this), std::string("取消"),
                                             std::vector<std::string>{"确定"});
    alert->setTag(rules::kFlightAlertTag);
    alert->setAlertViewStyle(AlertViewStyle::PlainTextInput);
    if (auto f = alert->textFieldAtIndex(0)) {
        f->setTag(rules::kFlightAlertFieldTag);
        f->placeholder = "如：东方航空MU9426";
        f->setText(field ? field->text() : "");
        f->setDelegate(sharedAs<TextFieldDelegate>(this));
    }
    alert->show();
}

void YTOrderDetails15ViewController::flightLoadData() {
    statcIndex = 2;
    // Sends the order's id with the whole flight list, not just the service that was changed. One
    // of the two handlers below takes the answer.
    net::RQHttpKit::AsyncRequestApi(
        "/order15/setFligt", "POST",
        paramDic(Value::object({{"orderid", dataDic["id"].stringValue()}, {"fligt", rules::flightArgument(hangBanArray())}})),
        self(), handler(&YTOrderDetails15ViewController::flightSuccessful),
        handler(&YTOrderDetails15ViewController::flightFailure), view());
}

void YTOrderDetails15ViewController::flightSuccessful(const Value&) {
    alertString("修改成功");
    if (!tableView) return;
    // Writes the new text straight into the visible field, with no reload. If the row is not
    // there, nothing needs updating, as a new row takes its text from the kept list.
    auto field = std::dynamic_pointer_cast<TextField>(tableView->viewWithTag(cellIndex + rules::kFlightFieldTag));
    if (!field) return;
    field->setText(_hangBanStr);
}

void YTOrderDetails15ViewController::flightFailure(const Value& answer) {
    // When this returns true the lapsed log-in has been dealt with, and the server's message is
    // not shown as well.
    if (loginAgainIfLapsed(answer)) return;
    // The list keeps the typed text, so a later change sends it too.
    alertString(format("%@", answer["msg"]));
}

// ---- comment table ----

void YTOrderDetails15ViewController::addCommentTable() {
    // Dropped before the checks, so that an order without a comment leaves no table for the data
    // source methods to match.
    CommentTableView.reset();
    if (CommentDic.count() == 0 || !scrollView || !jiageView) return;
    const double W = scrollView->bounds().width();
    // The price view must already have its final frame, because the table is placed 20 points
    // below its lower edge.
    const double top = jiageView->frame().maxY() + 20;
    // The member has to be set before the data source and the reload. The methods above compare
    // against it, and would otherwise answer with the services.
    CommentTableView = std::make_shared<TableView>(Rect{0, top, W, 0});
    CommentTableView->setSeparatorStyle(TableViewCellSeparatorStyle::None);
    CommentTableView->setBackgroundColor(Color::clear());
    CommentTableView->bounces = false;
    CommentTableView->accessibilityIdentifier = "commentTable";
    auto me = std::static_pointer_cast<YTOrderDetails15ViewController>(shared_from_this());
    CommentTableView->setDataSource(std::shared_ptr<TableViewDataSource>(me, me.get()));
    CommentTableView->setDelegate(std::shared_ptr<TableViewDelegate>(me, me.get()));
    auto header = whiteBlock({0, 0, W, 40});
    header->addSubview(hairline({0, 0, W, 1}));
    header->addSubview(makeLabel({15, 0, W - 30, 40}, "我的评论", 15, grey(130)));
    header->addSubview(titleLine({15, 39, W - 15, 1}));
    CommentTableView->setTableHeaderView(header);
    CommentTableView->reloadData();
    // As with the services table, the height is read after the reload and then given to the frame.
    const double h = CommentTableView->contentSize().height;
    CommentTableView->setFrame({0, top, W, h});
    scrollView->addSubview(CommentTableView);
    // The scrolling area ends 40 points below this table: with top at 600 and a height of 200 it
    // is 840 high.
    scrollView->setContentSize({W, CommentTableView->frame().maxY() + 40});
}

std::shared_ptr<YTComment15TableViewCell> YTOrderDetails15ViewController::commentCell(TableView& tv) {
    // A fresh row each time: its picture buttons and height follow the comment.
    auto cell = YTComment15TableViewCell::loadFromNib();
    const double W = tv.bounds().width();
    cell->selectionStyle = TableViewCellSelectionStyle::None;
    cell->setBackgroundColor(Color::white());
    auto content = cell->contentView();

    const std::string icon = CommentDic["com_creatorIcon"].stringValue();
    if (cell->iconImgView) {
        cell->iconImgView->setContentMode(ContentMode::ScaleAspectFill);
        // A writer without a picture gets the bundled one, and no request is made.
        if (icon.empty()) cell->iconImgView->setImage(imageNamed("me_pass_img1"));
        else setImageWithURL(cell->iconImgView, icon);
    }
    if (cell->nameLab) {
        cell->nameLab->setText(CommentDic["com_creatorName"].stringValue());
        cell->nameLab->textColor = Color::lightGray();
    }
    if (cell->dateLab) {
        // The server's time is in milliseconds and formatDate gets whole seconds: 1700000000123
        // becomes 1700000000. An empty value gives an empty label instead of a date in 1970.
        const int64_t ms = CommentDic["com_createDate"].intValue();
        cell->dateLab->setText(CommentDic["com_createDate"].stringValue().empty()
                                   ? std::string()
                                   : formatDate(double(ms / 1000), "yyyy-MM-dd HH:mm:ss"));
        cell->dateLab->textColor = Color::lightGray();
    }
    if (cell->pinFenView) {
        // Keeps the size from the nib and moves the view to the right margin. With W = 320 and a
        // width of 100 it starts at 205 and ends at 305.
        auto f = cell->pinFenView->frame();
        cell->pinFenView->setFrame({W - 15 - f.width(), f.minY(), f.width(), f.height()});
        cell->pinFenView->setSelectable(false);
        cell->pinFenView->setSupportDecimal(true);
        const double score = CommentDic["com_level"].doubleValue();
        // A score that is infinite or not a number is shown as 0.
        cell->pinFenView->setScore(std::isfinite(score) ? score : 0);
    }
    double bottom = 0;
    if (cell->commentLab) {
        const std::string text = CommentDic["com_content"].stringValue();
        cell->commentLab->setText(text);
        const Rect lf = cell->commentLab->frame();
        // Measures the text at the width it will be drawn with, up to 8000 high. The height is
        // rounded up, 40.2 to 41, so that the last line is not cut by a fraction.
        const Size fit = labelAutoCalculateRectWith(text, cell->commentLab->font, {W - 30, 8000});
        cell->commentLab->setFrame({lf.minX(), lf.minY(), W - 30, std::ceil(fit.height)});
        bottom = cell->commentLab->frame().maxY();
    }
    // Emptied at each build, because the row is built for its height and again for display;
    // without this the pictures would be listed twice.
    imgArray_pingLun = Value::array();
    // The height for a comment without pictures, which the block below replaces when there are
    // some.
    double height = bottom + 10;
    const std::string imgs = CommentDic["com_imgs"].stringValue();
    if (!imgs.empty()) {
        for (auto& p : componentsSeparatedBy(imgs, ",")) imgArray_pingLun.push(p);
        const double z = (view()->bounds().width() - 50) / 3;
        const double y = bottom + 10;
        for (size_t i = 0; i < imgArray_pingLun.count(); ++i) {
            auto b = std::make_shared<Button>(Rect{15 + double(i) * (z + 10), y, z, z / 6 * 4});
            b->setCornerRadius(3);
            b->setClipsToBounds(true);
            b->setBackgroundColor(grey(200));
            b->setTag(rules::kCommentPictureTag + int64_t(i));
            if (auto iv = b->imageView()) iv->setContentMode(ContentMode::ScaleAspectFill);
            setButtonImageWithURL(b, imgArray_pingLun[i].stringValue(), StateNormal);
            b->addTarget(this, &YTOrderDetails15ViewController::tempBtnClick, TouchUpInside);
            content->addSubview(b);
        }
        // With the text ending at 100 and z = 90, the pictures start at 110 and are 60 high, and
        // the row is 185 high. Without pictures it would be 110.
        height = y + z / 6 * 4 + 15;
    }
    auto line = std::make_shared<View>(Rect{0, height - 1, W, 1});
    line->setBackgroundColor(grey(210));
    content->addSubview(line);
    // heightForRowAtIndexPath reads the height back from this frame, so it must be set before the
    // cell is returned.
    cell->setFrame({0, 0, W, height});
    content->setFrame({0, 0, W, height});
    return cell;
}

// ---- pictures ----

void YTOrderDetails15ViewController::tempBtnClick(ViewPtr sender) {
    if (!sender) return;
    const int64_t tag = sender->tag();
    // Both kinds of picture button end up here and the tag tells them apart. This needs
    // kServicePictureTag to lie above every tag given to a comment picture.
    if (tag >= rules::kServicePictureTag) {
        // The button must stay a direct child of its header, since the pictures are found through
        // its superview.
        auto header = std::dynamic_pointer_cast<ServiceHeaderView>(sender->superview());
        if (!header) return;
        discover::presentPhotos(*this, header->pictures, tag - rules::kServicePictureTag);
        return;
    }
    // The positions match because commentCell tags its buttons in the order in which it fills this
    // list.
    discover::presentPhotos(*this, imgArray_pingLun, tag - rules::kCommentPictureTag);
}

// ---- hand-offs of the bar ----

void YTOrderDetails15ViewController::openChat() {
    // The guide chats with the paying traveller; the traveller with the
    // guide of the order (the guide's record, or the order's own fields).
    const bool line = detailKind() == rules::DetailKind::FeaturedLine;
    // For a featured line the traveller's partner is described by the order itself, and otherwise
    // by the guide's record. The messaging id comes from the order in both of these cases.
    const Value& partner = isGuide ? TouristDic : (line ? dataDic : guideDic());
    const std::string chatter = isGuide ? TouristDic["hx_id"].stringValue() : dataDic["hx_id"].stringValue();
    // Tested before the messaging id, so someone who is their own partner gets this message even
    // when that id is empty.
    if (partner["uid"].stringValue() == net::SignedInState::userField("uid")) return alertString("不能与自己聊天");
    // No messaging account: no conversation to open.
    if (chatter.empty()) return;
    // The name is under "nickName" in the traveller's record and under "realName" on the guide's
    // side.
    discover::openChatWithPartner(*this, chatter, partner,
                                  {"uid", isGuide ? "nickName" : "realName", "area_city", "back_order", "accType", "icon"});
}

void YTOrderDetails15ViewController::openItinerary(const std::string& role) {
    auto trip = std::make_shared<YTSeeTripViewController>();
    trip->guidDic = dataDic;
    trip->GuidStr = role;
    // Without a navigation controller the screen is not shown.
    if (auto nav = navigationController()) nav->pushViewController(trip, true);
}

void YTOrderDetails15ViewController::guideItineraryAction() {
    // Decided from the order as it is now, not as the bar was built.
    const std::string title =
        rules::guideItineraryTitle(dataDic["itinerary_id"].stringValue(), dataDic["travel_status"].intValue());
    // The title doubles as the choice of action, so these texts must match those of
    // rules::guideItineraryTitle character for character. Any other title does nothing.
    if (title == "查看行程") return openItinerary("");
    if (title != "制定行程" && title != "修改行程") return;
    auto editor = std::make_shared<YTFormulateTripViewController>();
    editor->guidDic = dataDic;
    // The editor is told in a shorter text whether it makes a new itinerary or changes one.
    editor->jiemianCtr = title == "制定行程" ? "制定" : "修改";
    if (auto nav = navigationController()) nav->pushViewController(editor, true);
}

Value YTOrderDetails15ViewController::evaluationTarget() {
    auto text = [](const Value& record, const char* key) { return record[key].stringValue(); };
    // The two records differ in shape: a line has its name under "name" and a "day", a guide has
    // "realName" and "present_content". In both, "uid" and "id" are those of the order.
    if (detailKind() == rules::DetailKind::FeaturedLine) {
        const Value& line = gameInfoDic();
        return Value::object({{"icon", text(line, "coverIMG")},
                              {"name", text(line, "name")},
                              {"country", text(line, "conntry")},
                              {"area_name", text(line, "city")},
                              {"day", text(line, "day")},
                              {"uid", text(dataDic, "uid")},
                              {"id", text(dataDic, "id")}});
    }
    return Value::object({{"icon", text(guideDic(), "icon")},
                          {"realName", text(guideDic(), "realName")},
                          {"country", text(cityDic(), "country")},
                          {"area_name", text(cityDic(), "area_name")},
                          {"present_content", text(dataDic, "present_content")},
                          {"uid", text(dataDic, "uid")},
                          {"id", text(dataDic, "id")}});
}

void YTOrderDetails15ViewController::openEvaluation() {
    auto rating = std::make_shared<YTOrderEvaluationViewController>();
    rating->guideDic = evaluationTarget();
    // Uses the same test as evaluationTarget, so the flag agrees with the shape of the record
    // handed over.
    rating->isChoice = detailKind() == rules::DetailKind::FeaturedLine;
    if (auto nav = navigationController()) nav->pushViewController(rating, true);
}

#include "earlier/booking/YTVisitorsCommentViewController.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "discover/YTPhotoScrollViewController.h"
#include "earlier/booking/PageParts.h"
#include "earlier/booking/ServiceBookingParts.h"
#include "net/DataInfo.h"
#include "net/RQHttpKit.h"
#include "net/SignedInState.h"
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
#include "screenkit/StarsView.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;
using namespace earlier::parts;

void YTVisitorsCommentViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    auto bar = addNav("评论", kLeftBack, kNone);
    root->addSubview(bar);
    tableView = std::make_shared<TableView>(Rect{0, bar->endY(), root->W(), root->H() - bar->endY()},
                                            TableViewStyle::Plain);
    tableView->setSeparatorStyle(TableViewCellSeparatorStyle::None);
    tableView->setBackgroundColor(Color::clear());
    tableView->setDataSource(sharedAs<TableViewDataSource>(this));
    tableView->setDelegate(sharedAs<TableViewDelegate>(this));
    root->addSubview(tableView);
    header = std::make_shared<RefreshHeaderView>(tableView->W());
    header->delegate = sharedAs<RefreshHeaderDelegate>(this);
    tableView->addSubview(header);
    footer = std::make_shared<LoadMoreFooterView>(Rect{0, 0, tableView->W(), LoadMoreFooterView::kHeight});
    footer->delegate = sharedAs<LoadMoreFooterDelegate>(this);
    tableView->setTableFooterView(footer);
    refreshViewDidLoading(*header);
}

void YTVisitorsCommentViewController::refreshViewDidLoading(RefreshHeaderView& h) {
    requested_ = 1;
    LoadData();
    h.finishLoading(*tableView);
}

void YTVisitorsCommentViewController::loadMoreViewDidLoading(LoadMoreFooterView& f) {
    requested_ = pageNo + 1;
    LoadData();
    f.finishLoading();
}

void YTVisitorsCommentViewController::scrollViewDidScroll(ScrollView& sv) {
    if (header) header->scrollViewDidScroll(sv);
}

void YTVisitorsCommentViewController::scrollViewDidEndDragging(ScrollView& sv, bool) {
    if (header) header->scrollViewDidEndDragging(sv);
    if (footer) footer->scrollViewDidEndDragging(sv);
}

void YTVisitorsCommentViewController::LoadData() {
    net::RQHttpKit::AsyncRequestApi(
        UrlphoneUUID("/comment/query"), "POST",
        paramDic(Value::object({{"uid", uidStr}, {"pageNo", std::to_string(requested_)}, {"pageSize", "10"}})), self(),
        handler(&YTVisitorsCommentViewController::Successful), handler(&YTVisitorsCommentViewController::Failure),
        view());
}

void YTVisitorsCommentViewController::Successful(const Value& answer) {
    // The page number moves only with an answer, so a failed page is asked again.
    pageNo = requested_;
    if (pageNo == 1) dateArray = Value::array();
    if (answer["respBody"].isArray())
        for (const auto& r : answer["respBody"].items())
            if (r.isObject()) dateArray.push(r);
    if (int(dateArray.count()) < pageNo * 10) footer->isLastPage = true;
    if (emptyView) emptyView->removeFromSuperview();
    emptyView.reset();
    if (dateArray.count() == 0) {
        emptyView = noData("暂无数据");
        emptyView->setCenter({tableView->W() / 2, tableView->H() / 2});
        tableView->addSubview(emptyView);
    }
    tableView->reloadData();
}

void YTVisitorsCommentViewController::Failure(const Value& failure) {
    requested_ = pageNo;
    alertShowWithMsg(format("%@", failure["msg"]));
}

int YTVisitorsCommentViewController::numberOfRowsInSection(TableView&, int) { return int(dateArray.count()); }

TableViewCellPtr YTVisitorsCommentViewController::buildRow(int row, double* height) {
    const Value& c = dateArray[size_t(row)];
    const double W = view()->W();
    auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "YTCommentTableViewCell");
    cell->selectionStyle = TableViewCellSelectionStyle::None;
    cell->setClipsToBounds(true);
    auto content = cell->contentView();
    auto avatar = std::make_shared<ImageView>(Rect{20, 15, 40, 40});
    avatar->setContentMode(ContentMode::ScaleAspectFill);
    avatar->setClipsToBounds(true);
    avatar->setBorderColor(Color::white());
    avatar->setBorderWidth(1);
    avatar->setTransform(AffineTransform::rotation(M_PI / 18));
    loadAvatar(avatar, c["com_creatorIcon"].stringValue());
    content->addSubview(avatar);
    auto badge = std::make_shared<ImageView>(Rect{16, 50, 48, 14});
    badge->setImage(picture("me_img1"));
    content->addSubview(badge);
    auto name = std::make_shared<Label>(Rect{75, 15, W - 200, 18});
    name->textColor = Color::lightGray();
    name->font = Font::system(13);
    name->setText(c["com_creatorName"].stringValue());
    content->addSubview(name);
    auto dateIcon = std::make_shared<ImageView>(Rect{75, 38, 12, 12});
    dateIcon->setImage(picture("me_ico2"));
    content->addSubview(dateIcon);
    auto date = std::make_shared<Label>(Rect{92, 35, 150, 18});
    date->textColor = Color::lightGray();
    date->font = Font::system(12);
    date->setText(commentDate(c["com_createDate"]));
    content->addSubview(date);
    auto stars = std::make_shared<StarsView>(Size{10, 10}, 0, 5);
    stars->setSelectable(false);
    stars->setScore(c["com_level"].doubleValue());
    stars->setFrame({W - 80, 18, stars->W(), stars->H()});
    content->addSubview(stars);
    auto text = std::make_shared<Label>(Rect{20, 72, W - 40, 0});
    text->numberOfLines = 0;
    text->font = Font::system(14);
    text->setText(c["com_content"].stringValue());
    const Size fit = text->sizeThatFits({W - 40, 8000});
    text->setFrame({20, 72, W - 40, fit.height});
    content->addSubview(text);
    double bottom = text->endY() + 10;
    const std::string pictures = c["com_imgs"].stringValue();
    if (!pictures.empty()) {
        const double side = (W - 80) / 3;
        const auto list = componentsSeparatedBy(pictures, ",");
        for (size_t i = 0; i < list.size(); ++i) {
            auto b = std::make_shared<Button>(Rect{20 + i * (side + 20), text->endY() + 10, side, side});
            b->setTag(300 + row * 10 + int64_t(i));
            b->addTarget(this, &YTVisitorsCommentViewController::CanKanCilck, TouchUpInside);
            b->setContentMode(ContentMode::ScaleAspectFill);
            b->setClipsToBounds(true);
            b->setBorderColor(Color::white());
            b->setBorderWidth(1.5);
            b->setBackgroundColor(Color::rgb(230, 230, 230));
            setButtonImageWithURL(b, list[i], StateNormal, picture("nil"));
            content->addSubview(b);
            bottom = b->endY() + 10;
        }
    }
    auto line = std::make_shared<View>(Rect{10, bottom - 1, W - 20, 1});
    line->setBackgroundColor(Color::rgb(170, 170, 170));
    content->addSubview(line);
    *height = bottom;
    return cell;
}

TableViewCellPtr YTVisitorsCommentViewController::cellForRowAtIndexPath(TableView&, const IndexPath& ip) {
    double h = 0;
    return buildRow(ip.row, &h);
}

std::optional<double> YTVisitorsCommentViewController::heightForRowAtIndexPath(TableView&, const IndexPath& ip) {
    double h = 0;
    buildRow(ip.row, &h);
    return h;
}

void YTVisitorsCommentViewController::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
    tv.deselectRowAtIndexPath(ip, true);
}

void YTVisitorsCommentViewController::CanKanCilck(const ViewPtr& sender) {
    const int64_t tag = sender->tag() - 300;
    const int row = int(tag / 10);
    const int64_t index = tag - row * 10;
    Value list = Value::array();
    for (auto& p : componentsSeparatedBy(dateArray[size_t(row)]["com_imgs"].stringValue(), ",")) list.push(p);
    if (index < 0 || index >= int64_t(list.count())) return;
    auto viewer = std::make_shared<YTPhotoScrollViewController>();
    viewer->imgArray = list;
    viewer->imgIndex = index;
    viewer->modalPresentationStyle = ModalPresentationStyle::OverCurrentContext;
    presentViewController(viewer, true);
}

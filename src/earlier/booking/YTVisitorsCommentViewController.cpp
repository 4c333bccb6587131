/*
 * Shows one user's comments as a paged table with rows of varying height. A refresh or a load-more
 * sets requested_ and calls LoadData; the reply reaches Successful, which moves pageNo, gathers
 * the records in dateArray and reloads the table, or Failure, which leaves both as they were. The
 * table then draws from dateArray through buildRow, which serves cells and heights alike. A tap on
 * a picture travels from the cell's onPicture callback to CanKanCilck, which opens the picture
 * viewer.
 */
#include "earlier/booking/YTVisitorsCommentViewController.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "discover/YTPhotoScrollViewController.h"
#include "earlier/account/YTCommentTableViewCell.h"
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
    // The first load comes last because Successful uses footer and tableView without a null check,
    // so both must exist before a request can be answered.
    refreshViewDidLoading(*header);
}

// Asks for page 1 again; the old rows stay until Successful replaces them. The header is closed
// once the request is handed over, without waiting for the answer.
void YTVisitorsCommentViewController::refreshViewDidLoading(RefreshHeaderView& h) {
    requested_ = 1;
    LoadData();
    h.finishLoading(*tableView);
}

// Counts from pageNo, the last page answered, so with page 2 on screen this asks for 3, and asks
// for 3 again if that fails.
void YTVisitorsCommentViewController::loadMoreViewDidLoading(LoadMoreFooterView& f) {
    requested_ = pageNo + 1;
    LoadData();
    f.finishLoading();
}

// The table gets its delegate before the header and footer are created, hence the null checks here
// and in scrollViewDidEndDragging.
void YTVisitorsCommentViewController::scrollViewDidScroll(ScrollView& sv) {
    if (header) header->scrollViewDidScroll(sv);
}

void YTVisitorsCommentViewController::scrollViewDidEndDragging(ScrollView& sv, bool) {
    if (header) header->scrollViewDidEndDragging(sv);
    if (footer) footer->scrollViewDidEndDragging(sv);
}

// Sends requested_ rather than pageNo, so callers must set it first. The page size of 10 is tied
// to the last-page test in Successful; change both together.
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
    // Page 1 starts the list afresh, while later pages append to it. An answer without a respBody
    // array adds no rows.
    if (pageNo == 1) dateArray = Value::array();
    if (answer["respBody"].isArray())
        for (const auto& r : answer["respBody"].items())
            if (r.isObject()) dateArray.push(r);
    // Fewer rows than full pages would give means the end: 17 rows after page 2 is below 20. With
    // exactly 20 the footer stays open, and an empty page 3 closes it, as 20 is below 30.
    if (int(dateArray.count()) < pageNo * 10) footer->isLastPage = true;
    // The notice is taken down on each answer and built again only if the list is still empty, so
    // notices never pile up.
    if (emptyView) emptyView->removeFromSuperview();
    emptyView.reset();
    if (dateArray.count() == 0) {
        emptyView = noData("暂无数据");
        emptyView->setCenter({tableView->W() / 2, tableView->H() / 2});
        tableView->addSubview(emptyView);
    }
    tableView->reloadData();
}

// Drops the page that was asked for and keeps the rows already loaded, then shows the server's
// msg.
void YTVisitorsCommentViewController::Failure(const Value& failure) {
    requested_ = pageNo;
    alertShowWithMsg(format("%@", failure["msg"]));
}

int YTVisitorsCommentViewController::numberOfRowsInSection(TableView&, int) { return int(dateArray.count()); }

// Fills a reused or new cell from top to bottom: the text's bottom edge tells addPictures where to
// start, and what that returns becomes the row height. Reused cells carry old content, so
// clearFill must run before anything is added.
std::shared_ptr<earlier::YTCommentTableViewCell> YTVisitorsCommentViewController::buildRow(TableView& tv, int row) {
    using earlier::YTCommentTableViewCell;
    auto cell = tv.dequeueReusableCell<YTCommentTableViewCell>(YTCommentTableViewCell::kNibName);
    if (!cell) cell = YTCommentTableViewCell::loadFromNib();
    cell->selectionStyle = TableViewCellSelectionStyle::None;
    cell->clearFill();
    const Value& c = dateArray[size_t(row)];
    const double W = view()->W();

    auto avatar = cell->nameImgView;
    avatar->setContentMode(ContentMode::ScaleAspectFill);
    avatar->setClipsToBounds(true);
    avatar->setBorderColor(Color::white());
    avatar->setBorderWidth(1);
    // Tilts the picture by pi/18, which is 10 degrees.
    avatar->setTransform(AffineTransform::rotation(M_PI / 18));
    const std::string icon = c["com_creatorIcon"].stringValue();
    if (icon.empty())
        avatar->setImage(picture("me_pass_img1"));
    else
        setImageWithURL(avatar, icon);
    cell->biaoqianImgView->setImage(picture("me_img1"));
    cell->nameLab->textColor = Color::lightGray();
    cell->nameLab->setText(c["com_creatorName"].stringValue());
    cell->dateImgView->setImage(picture("me_ico2"));
    cell->dateLab->textColor = Color::lightGray();
    cell->dateLab->setText(commentDate(c["com_createDate"]));
    cell->setStars(c["com_level"].doubleValue(), 0);

    const double textBottom = cell->addText(c["com_content"].stringValue(), W - 40, 0);
    const double height = cell->addPictures(c["com_imgs"].stringValue(), row, W, textBottom);
    // A picture still on its way, or one that failed, shows as a grey square.
    for (auto& b : cell->pictureBtns) b->setBackgroundColor(Color::rgb(230, 230, 230));
    // The cell keeps this callback, and the page owns the table; a strong pointer here could keep
    // the page alive through its own cells.
    std::weak_ptr<YTVisitorsCommentViewController> weak =
        std::static_pointer_cast<YTVisitorsCommentViewController>(shared_from_this());
    cell->onPicture = [weak](ViewPtr sender) {
        if (auto me = weak.lock()) me->CanKanCilck(sender);
    };
    // The separator takes the last point inside the row, so a row 180 high has it at y 179.
    cell->lineView = std::make_shared<View>(Rect{10, height - 1, W - 20, 1});
    cell->lineView->setBackgroundColor(Color::rgb(170, 170, 170));
    cell->contentView()->addSubview(cell->lineView);
    const Rect f = cell->frame();
    cell->setFrame({f.minX(), f.minY(), f.width(), height});
    cell->setClipsToBounds(true);
    return cell;
}

TableViewCellPtr YTVisitorsCommentViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
    return buildRow(tv, ip.row);
}

// Measures by building the whole row, so the height can't drift from what is drawn. This makes
// each height query as costly as a cell.
std::optional<double> YTVisitorsCommentViewController::heightForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
    return buildRow(tv, ip.row)->frame().height();
}

void YTVisitorsCommentViewController::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
    tv.deselectRowAtIndexPath(ip, true);
}

void YTVisitorsCommentViewController::CanKanCilck(const ViewPtr& sender) {
    // The row is the one of the button's cell: content view, then the cell.
    auto content = sender ? sender->superview() : nullptr;
    auto cell = std::dynamic_pointer_cast<TableViewCell>(content ? content->superview() : nullptr);
    const auto ip = cell ? tableView->indexPathForCell(cell) : std::nullopt;
    if (!ip) return;
    // Undoes the button's tag, which is 300 plus ten per row plus the picture's place: tag 332 in
    // row 3 gives 332 - 30 - 300 = 2, the third picture.
    const int64_t index = sender->tag() - ip->row * 10 - 300;
    Value list = Value::array();
    for (auto& p : componentsSeparatedBy(dateArray[size_t(ip->row)]["com_imgs"].stringValue(), ",")) list.push(p);
    // A tag that doesn't match a picture of this row opens nothing.
    if (index < 0 || index >= int64_t(list.count())) return;
    auto viewer = std::make_shared<YTPhotoScrollViewController>();
    viewer->imgArray = list;
    viewer->imgIndex = index;
    viewer->modalPresentationStyle = ModalPresentationStyle::OverCurrentContext;
    presentViewController(viewer, true);
}

/*
 * Lists notices in a plain table and opens the long ones on a page of their own. The code here
 * only reads noticeArray, by row, in the table callbacks. One length test, isLongNotice, decides
 * both the arrow a row shows and whether a tap opens the details page, so the two cannot disagree.
 */
#include "account/YTNoticeViewController.h"

#include "account/YTNoticeDetailsViewController.h"
#include "account/YTNoticeTableViewCell.h"
#include "platform/foundation/Text.h"
#include "platform/media/ImageCodec.h"

using namespace plat;

namespace {
// Has to match the identifier the cell's constructor passes on, or dequeuing would not find a used
// cell.
constexpr const char* kCellId = "YTNoticeTableViewCell";
}

void YTNoticeViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    root->addSubview(addNav("系统通知", kLeftBack, kNone));
    const Rect b = root->bounds();
    tableView = std::make_shared<TableView>(Rect{0, kBarHeight, b.width(), b.height() - kBarHeight},
                                            TableViewStyle::Plain);
    tableView->setBackgroundColor(Color::clear());
    auto self = std::dynamic_pointer_cast<YTNoticeViewController>(shared_from_this());
    tableView->setDataSource(self);
    tableView->setDelegate(self);

    auto footer = std::make_shared<View>(Rect{0, 0, b.width(), 20});
    auto line = std::make_shared<View>(Rect{15, 0, b.width() - 15, 0.5});
    line->setBackgroundColor(Color::rgb(220, 220, 220));
    footer->addSubview(line);
    tableView->setTableFooterView(footer);
    root->addSubview(tableView);

    // Checked once, at load: the array has to be filled before the view loads for the placeholder
    // to stay away.
    if (noticeArray.empty()) {
        auto empty = noData("暂无数据");
        empty->setCenter({tableView->bounds().midX(), tableView->bounds().midY()});
        tableView->addSubview(empty);
    }
    tableView->reloadData();
}

std::string YTNoticeViewController::noticeText(const MessageBody& body) {
    return body.kind == BodyKind::Text ? body.text : std::string();
}

bool YTNoticeViewController::isLongNotice(const MessageBody& body) {
    // A text of 17 units is still short and one of 18 is long; a notice without text counts 0 and
    // is short.
    return utf16Length(noticeText(body)) > kShortNoticeLength;
}

int YTNoticeViewController::numberOfRowsInSection(TableView&, int) { return static_cast<int>(noticeArray.size()); }

TableViewCellPtr YTNoticeViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& indexPath) {
    auto cell = tv.dequeueReusableCell<YTNoticeTableViewCell>(kCellId);
    if (!cell) cell = YTNoticeTableViewCell::loadFromNib();
    cell->setBackgroundColor(Color::white());
    const size_t row = static_cast<size_t>(indexPath.row);
    // The cast turns a negative row into a huge one, so this one test covers both ends.
    if (row >= noticeArray.size()) return cell;
    const MessageBody& body = noticeArray[row];
    if (auto label = cell->xiaoxiLab.lock()) label->setText(noticeText(body));
    // The nullptr matters on a reused cell, which may still carry the arrow of a long notice.
    if (auto arrow = cell->rigImgView.lock()) arrow->setImage(isLongNotice(body) ? imageNamed("chat_b1-1") : nullptr);
    return cell;
}

std::optional<double> YTNoticeViewController::heightForRowAtIndexPath(TableView&, const IndexPath&) {
    return YTNoticeTableViewCell::kNibHeight;
}

void YTNoticeViewController::didSelectRowAtIndexPath(TableView& tv, const IndexPath& indexPath) {
    tv.deselectRowAtIndexPath(indexPath, true);
    const size_t row = static_cast<size_t>(indexPath.row);
    if (row >= noticeArray.size() || !isLongNotice(noticeArray[row])) return;
    auto details = std::make_shared<YTNoticeDetailsViewController>();
    details->detailsStr = noticeText(noticeArray[row]);
    if (auto nav = navigationController()) nav->pushViewController(details, true);
}

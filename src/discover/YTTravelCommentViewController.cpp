/*
 * Lists comments page by page, with a pull-down for the first page and a footer for the next. Both
 * lead to requestPage, whose answer fills dateArray, the source for rows, heights and tapped
 * pictures. Rows have no fixed height: makeRow lays out a whole cell and the frame it ends with is
 * the height. uidStr must be set before the view loads, because viewDidLoad already sends the
 * first request.
 */
#include "discover/YTTravelCommentViewController.h"

#include <cmath>
#include <cstdio>

#include "discover/GuidePageSupport.h"
#include "screenkit/YTComment15TableViewCell.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Text.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Geometry.h"

using namespace plat;

void YTTravelCommentViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double w = root->bounds().width(), h = root->bounds().height();
    auto bar = addNav("评论", kLeftBack, kNone);
    root->addSubview(bar);

    YTComment15TableViewCell::registerNib();
    tableView = std::make_shared<TableView>(Rect{0, bar->endY(), w, h - bar->endY()});
    tableView->setSeparatorStyle(TableViewCellSeparatorStyle::None);
    tableView->setBackgroundColor(Color::clear());
    tableView->setDataSource(sharedAs<TableViewDataSource>(this));
    tableView->setDelegate(sharedAs<TableViewDelegate>(this));
    root->addSubview(tableView);

    refreshHeader = std::make_shared<RefreshHeaderView>(w);
    refreshHeader->delegate = sharedAs<RefreshHeaderDelegate>(this);
    tableView->addSubview(refreshHeader);
    loadMoreFooter = std::make_shared<LoadMoreFooterView>(Rect{0, 0, w, LoadMoreFooterView::kHeight});
    loadMoreFooter->delegate = sharedAs<LoadMoreFooterDelegate>(this);
    // The wrapper is 5 taller than the load-more view and holds it at y = 5, which puts a gap
    // between the last row and the footer.
    auto footer = std::make_shared<View>(Rect{0, 0, w, 5 + LoadMoreFooterView::kHeight});
    loadMoreFooter->setFrame({0, 5, w, LoadMoreFooterView::kHeight});
    footer->addSubview(loadMoreFooter);
    tableView->setTableFooterView(footer);

    // The first load takes the pull-down's path. It comes last because the answer writes to the
    // footer and reloads the table without checking that they exist.
    refreshViewDidLoading(*refreshHeader);
}

// ---- paging ----
// Only the newest load counts: an answer to a load that a later one replaced
// is dropped, a page number moves on only when its page arrived, and a
// pull-down keeps the rows until its own answer replaces them.

void YTTravelCommentViewController::refreshViewDidLoading(RefreshHeaderView& header) {
    requestPage(1);
    // The header closes once the request is sent, not when it is answered, so neither answer
    // handler has to deal with it.
    header.finishLoading(*tableView);
}

// Pulling again while page 2 is loading asks for page 2 once more, since pageNo still says 1. The
// newer request outdates the older, so its rows are not added twice.
void YTTravelCommentViewController::loadMoreViewDidLoading(LoadMoreFooterView& footer) {
    // A pull-down on its way decides what the next page is.
    if (loadingPage_ != 1 && !footer.isLastPage && pageNo > 0) requestPage(pageNo + 1);
    footer.finishLoading();
}

void YTTravelCommentViewController::requestPage(int page) {
    // The callbacks carry this copy; the member moves on with the next request, and the two then
    // differ.
    const uint64_t generation = ++generation_;
    loadingPage_ = page;
    Value args = Value::object();
    args.set("uid", uidStr);
    args.set("pageNo", std::to_string(page));
    args.set("pageSize", std::to_string(kPageSize));
    net::RQHttpKit::AsyncRequestApi(
        UrlphoneUUID("/comment/query"), "POST", paramDic(args), self(),
        [this, generation, page](const Value& v) { pageAnswered(v, generation, page); },
        [this, generation](const Value& v) { pageFailed(v, generation); }, view());
}

void YTTravelCommentViewController::pageAnswered(const Value& answer, uint64_t generation, int page) {
    // Checked before anything is changed: by now loadingPage_ belongs to the newer request and
    // must not be cleared by an old answer.
    if (generation != generation_) return;
    loadingPage_ = 0;
    std::fprintf(stderr, "%s\n", answer.toJson().c_str());
    // Page 1 replaces the rows, later pages append to them.
    if (page == 1) dateArray = Value::array();
    // Entries that are not objects are skipped, because makeRow reads each row by field name.
    for (const auto& row : answer["respBody"].items())
        if (row.isObject()) dateArray.push(row);
    pageNo = page;
    // Fewer rows than the loaded pages could hold means the end. If kPageSize were 10, 17 rows
    // after page 2 are below 20 and end the list; exactly 20 allow one more request, and its empty
    // answer ends it at 20 against 30.
    loadMoreFooter->isLastPage = dateArray.count() < size_t(pageNo) * kPageSize;
    showEmptyView(dateArray.count() == 0);
    tableView->reloadData();
}

void YTTravelCommentViewController::pageFailed(const Value& failure, uint64_t generation) {
    if (generation != generation_) return;
    // Rows and pageNo stay as they are, so the next pull on the footer asks for the same page
    // again.
    loadingPage_ = 0;
    alertString(failure["msg"].stringValue());
}

void YTTravelCommentViewController::showEmptyView(bool show) {
    if (!show) {
        if (emptyView) emptyView->removeFromSuperview();
        emptyView.reset();
        return;
    }
    // Another empty answer keeps the view already shown instead of stacking a second one on it.
    if (emptyView) return;
    emptyView = noData("暂无数据");
    const Rect f = emptyView->frame();
    // Centred over the table but added to the root view, hence the table's own top in the sum: top
    // 64, height 500 and a view 100 high give y = 264.
    emptyView->setFrame({(tableView->frame().width() - f.width()) / 2,
                         tableView->frame().minY() + (tableView->frame().height() - f.height()) / 2, f.width(),
                         f.height()});
    view()->addSubview(emptyView);
}

// ---- rows ----

std::string YTTravelCommentViewController::commentTime(const Value& millis) {
    const long long ms = millis.intValue();
    // Whole seconds only; the division drops the rest, so 1999 becomes 1.
    const long long seconds = ms / 1000;
    return formatDate(Date(seconds), "yyyy-MM-dd HH:mm:ss");
}

std::string YTTravelCommentViewController::thumbnailAddress(const std::string& picture) {
    // "a.jpg" becomes "a_300x200.jpg"; an address without ".jpg" comes back unchanged.
    return replaceAll(picture, ".jpg", "_300x200.jpg");
}

// Makes a new cell on every call, so no buttons or stars of another comment can linger in it. The
// layout runs downwards: the text has to be measured before the pictures and the closing line can
// be placed. It also serves to measure heights, so it should not change any state of the screen.
TableViewCellPtr YTTravelCommentViewController::makeRow(const Value& comment) {
    auto cell = YTComment15TableViewCell::loadFromNib();
    const double w = view()->bounds().width();
    cell->selectionStyle = TableViewCellSelectionStyle::None;
    cell->setBackgroundColor(Color::clear());

    const std::string icon = comment["com_creatorIcon"].stringValue();
    // A face filled to its frame at its own proportions; the cell rounds it.
    cell->iconImgView->setContentMode(ContentMode::ScaleAspectFill);
    if (icon.empty()) cell->iconImgView->setImage(imageNamed("me_pass_img1"));
    else setImageWithURL(cell->iconImgView, icon);
    cell->nameLab->setText(comment["com_creatorName"].stringValue());
    cell->nameLab->textColor = Color::lightGray();
    cell->dateLab->setText(commentTime(comment["com_createDate"]));
    cell->dateLab->textColor = Color::lightGray();
    // A fresh five-star row for every comment, read-only.
    auto stars = std::make_shared<StarsView>(Size{15, 15}, 1, 5);
    stars->setFrame(cell->pinFenView->frame());
    stars->setSelectable(false);
    stars->setSupportDecimal(true);
    stars->setScore(comment["com_level"].doubleValue());
    // The stars have already taken over this view's frame. pinFenView is then pointed at them, so
    // the cell's field names the view on screen.
    cell->pinFenView->removeFromSuperview();
    cell->contentView()->addSubview(stars);
    cell->pinFenView = stars;

    const std::string text = comment["com_content"].stringValue();
    cell->commentLab->setText(text);
    const Rect lf = cell->commentLab->frame();
    // The width is the label's own and 8000 is room for the measuring, so the height follows from
    // the text.
    const Size fit = labelAutoCalculateRectWith(text, cell->commentLab->font, {lf.width(), 8000});
    cell->commentLab->setFrame({lf.minX(), lf.minY(), lf.width(), fit.height});
    // The running lower edge of the row; without pictures the row ends here, 10 below the text.
    double bottom = cell->commentLab->frame().maxY() + 10;

    const std::string imgs = comment["com_imgs"].stringValue();
    if (!imgs.empty()) {
        // Three across with margins of 15 and gaps of 10: at width 320, m is 90, and the pictures
        // start at 15, 115 and 215 and end at 305.
        const double m = (w - 50) / 3;
        const double y = cell->commentLab->frame().maxY() + 10;
        const auto pictures = componentsSeparatedBy(imgs, ",");
        for (size_t i = 0; i < pictures.size(); ++i) {
            auto b = std::make_shared<Button>(Rect{15 + i * (m + 10), y, m, m * 2 / 3});
            // pictureCilck hands this tag on as the index of the picture to open.
            b->setTag(int64_t(i));
            b->setClipsToBounds(true);
            b->setCornerRadius(3);
            b->accessibilityIdentifier = "commentPicture";
            // Filled to the frame whatever its size: drawn at its own size only its middle would show.
            b->contentHorizontalAlignment = ContentHorizontalAlignment::Fill;
            b->contentVerticalAlignment = ContentVerticalAlignment::Fill;
            b->imageView()->setContentMode(ContentMode::ScaleAspectFill);
            setButtonImageWithURL(b, thumbnailAddress(pictures[i]), StateNormal);
            b->addTarget(this, &YTTravelCommentViewController::pictureCilck, TouchUpInside);
            cell->contentView()->addSubview(b);
            // Picture height plus 15 of space: y = 100 and m = 90 give 175. All pictures share one
            // line, so each pass sets the same value.
            bottom = y + m * 2 / 3 + 15;
        }
    }
    auto line = std::make_shared<View>(Rect{0, bottom - 0.5, w, 0.5});
    line->setBackgroundColor(Color::rgb(210, 210, 210));
    cell->contentView()->addSubview(line);
    // heightForRowAtIndexPath reads the height from this frame, so it must include everything
    // placed above.
    cell->setFrame({0, 0, w, bottom});
    cell->contentView()->setFrame({0, 0, w, bottom});
    return cell;
}

void YTTravelCommentViewController::pictureCilck(ViewPtr sender) {
    if (!sender) return;
    // The comment is the one of the row that holds the button.
    for (auto v = sender->superview(); v; v = v->superview()) {
        // Plain views between the button and its cell fail the cast and are passed over.
        auto cell = std::dynamic_pointer_cast<TableViewCell>(v);
        if (!cell) continue;
        auto path = tableView->indexPathForCell(cell);
        if (!path) return;
        const Value& comment = dateArray[size_t(path->row)];
        Value photos = Value::array();
        // Split just as in makeRow, so the tag matches the position here; the addresses are the
        // full ones, not the thumbnails.
        for (auto& p : componentsSeparatedBy(comment["com_imgs"].stringValue(), ",")) photos.push(p);
        discover::presentPhotos(*this, photos, sender->tag());
        return;
    }
}

int YTTravelCommentViewController::numberOfRowsInSection(TableView&, int) { return int(dateArray.count()); }

TableViewCellPtr YTTravelCommentViewController::cellForRowAtIndexPath(TableView&, const IndexPath& indexPath) {
    return makeRow(dateArray[indexPath.row]);
}

std::optional<double> YTTravelCommentViewController::heightForRowAtIndexPath(TableView&, const IndexPath& indexPath) {
    // Measuring with the code that builds the row keeps height and content in step. The price is a
    // complete cell per query, image loading included, so work added to makeRow is done for
    // measuring as well.
    return makeRow(dateArray[indexPath.row])->frame().height();
}

void YTTravelCommentViewController::didSelectRowAtIndexPath(TableView& tv, const IndexPath& indexPath) {
    tv.deselectRowAtIndexPath(indexPath, true);
}

void YTTravelCommentViewController::scrollViewDidScroll(ScrollView& sv) {
    // The table gets its delegate before the header and footer are created, so a scroll event may
    // find them missing.
    if (refreshHeader) refreshHeader->scrollViewDidScroll(sv);
}

void YTTravelCommentViewController::scrollViewDidEndDragging(ScrollView& sv, bool) {
    if (refreshHeader) refreshHeader->scrollViewDidEndDragging(sv);
    if (loadMoreFooter) loadMoreFooter->scrollViewDidEndDragging(sv);
}

/*
 * Shows the signed-in user's saved lines in a table and lets a row be opened or un-saved. create
 * builds the view and sends the first request; the answer replaces dataAry and reloads the table.
 * Un-saving a row posts a change and, on success, fetches the whole list again instead of editing
 * rows in place. Opened rows and lapsed log-ins (errCode "0107") go to the weakly held delegate,
 * so each use has to allow for its absence.
 */
#include "earlier/account/YTChioceCollectionView.h"

#include <memory>
#include <optional>
#include <string>

#include "earlier/account/YTChioceCollectionTableViewCell.h"
#include "earlier/account/FavouriteLinePrice.h"
#include "net/RQHttpKit.h"
#include "net/SignedInState.h"
#include "platform/foundation/Value.h"
#include "platform/http/ImageLoader.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

using namespace plat;

namespace earlier {

namespace {

// Read afresh for each request, so one sent after a change of user carries the new id.
std::string uid() { return net::SignedInState::userField("uid"); }

// A body of the list view's own form: {"id": "I", "plainText": JSON of args}.
Value lineBody(const Value& args) { return Value::object({{"id", "I"}, {"plainText", args.toJson()}}); }

}  // namespace

// Works in two steps because setUp and LoadData use shared_from_this, which has no owner to share
// until make_shared has returned.
std::shared_ptr<YTChioceCollectionView> YTChioceCollectionView::create(Rect frame, const Value&) {
    auto v = std::make_shared<YTChioceCollectionView>(frame);
    v->setUp();
    return v;
}

void YTChioceCollectionView::setUp() {
    setBackgroundColor(Color::rgb(239, 239, 239));
    choiceTableView = std::make_shared<TableView>(bounds());
    choiceTableView->setSeparatorStyle(TableViewCellSeparatorStyle::None);
    choiceTableView->setBackgroundColor(Color::clear());
    choiceTableView->accessibilityIdentifier = "choiceTableView";
    choiceTableView->setDataSource(sharedAs<TableViewDataSource>(this));
    choiceTableView->setDelegate(sharedAs<TableViewDelegate>(this));
    addSubview(choiceTableView);
    // Comes last because the answer's handler reloads choiceTableView. The delegate is still unset
    // here, as the host can assign it only after create returns.
    LoadData();
}

// The handlers hold the view weakly, so one that runs after the view is gone does nothing.
void YTChioceCollectionView::LoadData() {
    std::weak_ptr<YTChioceCollectionView> weak = std::static_pointer_cast<YTChioceCollectionView>(shared_from_this());
    net::RQHttpKit::AsyncRequestApi(
        "/enjoy/getCollection", "POST", lineBody(Value::object({{"userID", uid()}})), shared_from_this(),
        [weak](const Value& v) { if (auto me = weak.lock()) me->Successful(v); },
        [weak](const Value& v) { if (auto me = weak.lock()) me->Failure(v); }, nullptr);
}

// Starts from an empty array, so a second load replaces the rows instead of adding to them.
// Entries that are not objects are dropped: three entries with one plain string among them give
// two rows.
void YTChioceCollectionView::Successful(const Value& answer) {
    dataAry = Value::array();
    for (const auto& r : answer["respBody"].items())
        if (r.isObject()) dataAry.push(r);
    choiceTableView->reloadData();
}

// A lapsed log-in is offered to the delegate first. Without a delegate, or when it answers false,
// the server's msg is shown as for other failures.
void YTChioceCollectionView::Failure(const Value& failure) {
    if (failure["errCode"].stringValue() == "0107") {
        // A list that lapsed again after the re-login shows why, like any failure.
        auto d = delegate.lock();
        if (d && d->choiceCollectionFailureStatc("0")) return;
    }
    alertString(failure["msg"].description());
}

int YTChioceCollectionView::numberOfRowsInSection(TableView&, int) { return int(dataAry.count()); }

TableViewCellPtr YTChioceCollectionView::cellForRowAtIndexPath(TableView& tv, const IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<YTChioceCollectionTableViewCell>(
        tv.dequeueReusableCellWithIdentifier(YTChioceCollectionTableViewCell::kNibName));
    if (!cell) cell = YTChioceCollectionTableViewCell::loadFromNib();
    cell->selectionStyle = TableViewCellSelectionStyle::None;
    cell->setBackgroundColor(Color::clear());
    // A row outside dataAry gets a blank plain cell instead of a read past the end.
    if (indexPath.row < 0 || size_t(indexPath.row) >= dataAry.count()) return std::make_shared<TableViewCell>();
    const Value& line = dataAry[size_t(indexPath.row)];
    // The sample's line records name their picture "coverIMG".
    const std::string picture = line["picture"].stringValue();
    // An empty "picture" with "coverIMG" set to "a.jpg" loads a.jpg; when both are filled,
    // "picture" wins.
    setImageWithURL(cell->iconImgView, picture.empty() ? line["coverIMG"].stringValue() : picture);
    cell->nameLab->setText(line["name"].stringValue());
    cell->dateAndDayLab->setText("地点:" + line["conntry"].stringValue() + " " + line["city"].stringValue() +
                                 "  时间:" + line["day"].stringValue());
    // A reused cell still has the target from its last filling, so it is cleared first and one
    // registration is left however often the cell comes back.
    cell->shouchangBtn->removeTargets(TouchUpInside);
    cell->shouchangBtn->addTarget(this, &YTChioceCollectionView::collectCilck, TouchUpInside);
    cell->moneyLab->setAttributedText(favouriteLinePrice(line["price"].stringValue()));
    // Called for its styling: this sets the text colours and the button picture, which the lines
    // above leave alone.
    cell->setSelected(false);
    return cell;
}

// Fills a complete cell just to read its height, normally the 100 points of the builder's frame.
// cellForRowAtIndexPath therefore runs for measuring as well as for display, so it must not gain
// effects that may happen only once per row.
std::optional<double> YTChioceCollectionView::heightForRowAtIndexPath(TableView& tv, const IndexPath& indexPath) {
    return cellForRowAtIndexPath(tv, indexPath)->frame().height();
}

void YTChioceCollectionView::didSelectRowAtIndexPath(TableView& tv, const IndexPath& indexPath) {
    tv.deselectRowAtIndexPath(indexPath, true);
    auto d = delegate.lock();
    if (d && indexPath.row >= 0 && size_t(indexPath.row) < dataAry.count())
        d->choiceCollectionIndexPathDic(dataAry[size_t(indexPath.row)]);
}

// Climbs from the button to the first table cell above it and asks the table for that cell's
// place, so no row number has to be stored on the button. The climb ends at that cell even if the
// place is unknown or out of range; then nothing is sent.
void YTChioceCollectionView::collectCilck(ViewPtr sender) {
    for (auto v = sender ? sender->superview() : nullptr; v; v = v->superview()) {
        auto cell = std::dynamic_pointer_cast<TableViewCell>(v);
        if (!cell) continue;
        path = choiceTableView->indexPathForCell(cell);
        if (path && path->row >= 0 && size_t(path->row) < dataAry.count()) xihuanLoadData(dataAry[size_t(path->row)]);
        return;
    }
}

// Asks the server to drop the line from the favourites, as the failure text below shows, although
// the path says addCollection. The id is copied into args before sending, so a later change of
// dataAry does not affect the request.
void YTChioceCollectionView::xihuanLoadData(const Value& line) {
    std::weak_ptr<YTChioceCollectionView> weak = std::static_pointer_cast<YTChioceCollectionView>(shared_from_this());
    const Value args = Value::object({{"gameID", line["id"].stringValue()}, {"userID", uid()}, {"status", "1"}});
    net::RQHttpKit::AsyncRequestApi(
        "/enjoy/addCollection", "POST", lineBody(args), shared_from_this(),
        [weak](const Value& v) { if (auto me = weak.lock()) me->XiHuanFeiSuccessful(v); },
        [weak](const Value& v) { if (auto me = weak.lock()) me->XiHuanFeiFailure(v); }, nullptr);
}

// The row stays on show until the new list arrives.
void YTChioceCollectionView::XiHuanFeiSuccessful(const Value&) { LoadData(); }

void YTChioceCollectionView::XiHuanFeiFailure(const Value& failure) {
    if (failure["errCode"].stringValue() == "0107") {
        auto d = delegate.lock();
        // The re-login replaces this view, so its own toast would go with it.
        if (!d || !d->choiceCollectionAlert("取消收藏失败，请重新操作")) alertString("取消收藏失败，请重新操作");
        // Sends the same "0" as a failed list load, so the host rebuilds the list after the
        // log-in. The un-save itself is not repeated, which is why the text asks the user to try
        // again.
        if (d) d->choiceCollectionFailureStatc("0");
        return;
    }
    alertString(failure["msg"].description());
}

}  // namespace earlier

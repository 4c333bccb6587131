/*
 * Shows the destination cities in a table, loads them with one request and reports taps to the
 * delegate. A pull on the header reaches refreshViewDidLoading through Glue, which starts
 * LoadData, and its answer ends in Successful or Failure. The constructor starts the first load
 * the same way and then shows the cached answer, if there is one. Cached and fresh answers both
 * pass through Successful, which replaces dataAry, the list the table callbacks read.
 */
#include "discover/YTTravelView.h"

#include "discover/YTTravelTableViewCell.h"
#include "net/DataInfo.h"
#include "net/RQHttpKit.h"

using namespace plat;

// Takes the callbacks of the table and the header for the pane. The pointer back is a bare one
// because the pane owns this object through glue_, and a shared one would keep both alive for
// ever.
struct YTTravelView::Glue : TableViewDataSource, TableViewDelegate, RefreshHeaderDelegate {
    explicit Glue(YTTravelView* p) : pane(p) {}
    YTTravelView* pane;

    int numberOfRowsInSection(TableView& tv, int) override {
        // Rows, from any source, take the load-failed placeholder away.
        if (pane->dataAry.count() > 0) YTBaseView::hideListLoadFailed(tv);
        return int(pane->dataAry.count());
    }
    TableViewCellPtr cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) override {
        auto cell = tv.dequeueReusableCell<YTTravelTableViewCell>(YTTravelTableViewCell::kReuseIdentifier);
        if (!cell) cell = YTTravelTableViewCell::loadFromNib();
        cell->fill(pane->dataAry[size_t(ip.row)]);
        return cell;
    }
    void didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) override {
        tv.deselectRowAtIndexPath(ip, true);
        auto d = pane->delegate.lock();
        // The row is checked against the present list, and a delegate that has gone is skipped.
        if (d && ip.row >= 0 && size_t(ip.row) < pane->dataAry.count()) d->travelIndexPathDic(pane->dataAry[size_t(ip.row)]);
    }
    void scrollViewDidScroll(ScrollView& sv) override { pane->header->scrollViewDidScroll(sv); }
    void scrollViewDidEndDragging(ScrollView& sv, bool) override { pane->header->scrollViewDidEndDragging(sv); }
    void refreshViewDidLoading(RefreshHeaderView& h) override { pane->refreshViewDidLoading(h); }
};

// The second argument is ignored: rows come from the cache or from an answer.
YTTravelView::YTTravelView(Rect frame, Value) : YTBaseView(frame) {
    const double W = frame.width();
    glue_ = std::make_shared<Glue>(this);
    choiceTableView = std::make_shared<TableView>(Rect{0, 0, W, frame.height()});
    choiceTableView->setSeparatorStyle(TableViewCellSeparatorStyle::None);
    choiceTableView->setBackgroundColor(Color::clear());
    // Half the width, so a pane 320 wide has rows 160 high, the size the cell is laid out for.
    choiceTableView->setRowHeight(W / 2);
    choiceTableView->setDataSource(glue_);
    choiceTableView->setDelegate(glue_);
    addSubview(choiceTableView);

    header = std::make_shared<RefreshHeaderView>(W);
    header->delegate = glue_;
    choiceTableView->addSubview(header);
    // The first load is the header's own: it spins until an answer ends it.
    startHeaderLoading();
    choiceTableView->setTableHeaderView(std::make_shared<View>(Rect{0, 0, W, 5}));

    // Must follow the set-up above, since Successful uses both the header and the table.
    if (auto store = net::AnswerCacheStore::shared()) {
        if (auto cached = store->cachedAnswer(net::kCacheKeyDestinations)) Successful(*cached);
    }
}

void YTTravelView::startHeaderLoading() {
    // The header enters its loading state as a released pull would put it.
    auto& tv = *choiceTableView;
    // The header judges a release by the table's offset, so the table is moved to the trigger
    // distance for that one call and then put back.
    const Point rest = tv.contentOffset();
    tv.setContentOffset({rest.x, -RefreshHeaderView::kTriggerDistance});
    header->scrollViewDidEndDragging(tv);
    tv.setContentOffset(rest);
}

void YTTravelView::LoadData() {
    // An answer may come after the pane is gone. The handlers hold the token weakly, so it expires
    // with the pane and they return before touching it.
    std::weak_ptr<int> alive = alive_;
    net::Handler succ = [this, alive](const Value& v) {
        if (!alive.expired()) Successful(v);
    };
    net::Handler fail = [this, alive](const Value& v) {
        if (!alive.expired()) Failure(v);
    };
    net::RQHttpKit::AsyncRequestApi("/city/getAll", "POST", Value::object(), std::make_shared<int>(0), succ, fail,
                                    nullptr, net::kCacheKeyDestinations);
}

void YTTravelView::Successful(const Value& answer) {
    header->finishLoading(*choiceTableView);
    const Value& rows = answer["respBody"];
    // Anything but a list becomes an empty list, so counting and indexing always work on an array.
    dataAry = rows.isArray() ? rows : Value::array();
    choiceTableView->reloadData();
}

void YTTravelView::Failure(const Value& failure) {
    alertString(failure["msg"].stringValue());
    header->finishLoading(*choiceTableView);
    // Rows already shown, from the cache or an earlier load, stay after a failure; the placeholder
    // is for an empty table.
    if (dataAry.count() == 0) showListLoadFailed(*choiceTableView);
}

void YTTravelView::refreshViewDidLoading(View& sender) {
    if (&sender == header.get()) LoadData();
}

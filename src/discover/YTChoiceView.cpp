/*
 * Shows the paged list of featured lines under an advert banner and keeps it consistent while
 * several loads overlap. The constructor shows the cached first page, then asks the server for a
 * fresh one; pulling down reloads page 1 and reaching the end asks for the next page. Each request
 * remembers the list generation it was started for, and its answer is dropped if the list has
 * since been reloaded or replaced from outside. Accepted answers pass through applyAnswer, which
 * alone records the rows as the pane's own.
 */
#include "discover/YTChoiceView.h"

#include <cstdio>

#include "discover/YTChoiceTableViewCell.h"
#include "net/DataInfo.h"
#include "net/RQHttpKit.h"
#include "platform/foundation/Text.h"
#include "screenkit/AccountForms.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;

// Takes the callbacks of the table, header and footer and passes them to the pane. The pane owns
// it and is held by a plain pointer, so it must not be used once the pane is gone.
struct YTChoiceView::Glue : TableViewDataSource,
                            TableViewDelegate,
                            RefreshHeaderDelegate,
                            AutoLoadFooterDelegate {
    explicit Glue(YTChoiceView* p) : pane(p) {}
    YTChoiceView* pane;

    int numberOfRowsInSection(TableView& tv, int) override {
        // Rows, from any source, take the load-failed placeholder away.
        if (pane->dataAry.count() > 0) YTBaseView::hideListLoadFailed(tv);
        return int(pane->dataAry.count());
    }
    TableViewCellPtr cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) override {
        auto cell = tv.dequeueReusableCell<YTChoiceTableViewCell>(YTChoiceTableViewCell::kReuseIdentifier);
        if (!cell) cell = YTChoiceTableViewCell::loadFromNib();
        cell->fill(pane->dataAry[size_t(ip.row)], tv.bounds().width());
        return cell;
    }
    void didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) override {
        tv.deselectRowAtIndexPath(ip, true);
        auto d = pane->delegate.lock();
        // The delegate is held weakly, so with no listener a tap only clears the highlight. The
        // row is checked because dataAry is public and may have shrunk since the last reload.
        if (d && ip.row >= 0 && size_t(ip.row) < pane->dataAry.count()) d->choiceIndexPathDic(pane->dataAry[size_t(ip.row)]);
    }
    void scrollViewDidScroll(ScrollView& sv) override {
        pane->header->scrollViewDidScroll(sv);
        pane->footer->scrollViewDidScroll(sv);
    }
    void scrollViewDidEndDragging(ScrollView& sv, bool) override { pane->header->scrollViewDidEndDragging(sv); }
    void refreshViewDidLoading(RefreshHeaderView& h) override { pane->refreshViewDidLoading(h); }
    void footerDidStartLoading(AutoLoadFooterView& f) override { pane->refreshViewDidLoading(f); }
};

YTChoiceView::YTChoiceView(Rect frame, Value) : YTBaseView(frame) {
    // The rows come from the server and the cache, not from the maker.
    pageNO = 1;
    const double W = frame.width();
    // Has to exist before the table, header and footer, which all take it as their delegate.
    glue_ = std::make_shared<Glue>(this);
    choiceTableView = std::make_shared<TableView>(Rect{0, 0, W, frame.height()});
    choiceTableView->setSeparatorStyle(TableViewCellSeparatorStyle::None);
    choiceTableView->setBackgroundColor(Color::clear());
    choiceTableView->setRowHeight(rowHeightFor(W));
    choiceTableView->setDataSource(glue_);
    choiceTableView->setDelegate(glue_);
    addSubview(choiceTableView);

    header = std::make_shared<RefreshHeaderView>(W);
    header->delegate = glue_;
    choiceTableView->addSubview(header);
    footer = std::make_shared<AutoLoadFooterView>(W);
    footer->delegate = glue_;
    choiceTableView->setTableFooterView(footer);

    auto store = net::AnswerCacheStore::shared();
    if (store) {
        // Needs the table, header and footer built above, since applying an answer touches all
        // three. pageNO is 1 here, so the cached rows count as a first page.
        if (auto cached = store->cachedAnswer(net::kCacheKeyFeaturedLines)) Successful(*cached);
    }
    buildBanner();
    LoadData();
}

YTChoiceView::~YTChoiceView() {
    // The banner exists only if adverts were found in the cache.
    if (banner) banner->stopAutoScroll();
}

// Works from cached properties only and sends no request; without a cache or an advert entry the
// table gets no header view.
void YTChoiceView::buildBanner() {
    auto store = net::AnswerCacheStore::shared();
    if (!store) return;
    auto props = store->cachedAnswer(net::kCacheKeyStaticProperties);
    if (!props) return;
    const Value& rows = (*props)["respBody"];
    const Value* advert = nullptr;
    for (size_t i = 0; i < rows.count(); ++i) {
        if (rows[i]["pkey"].stringValue() == "static_properties_ADVERT") {
            advert = &rows[i];
            break;
        }
    }
    if (!advert) return;
    // The entry's value is a string holding JSON; if it does not parse to an array, the adverts
    // stay empty.
    auto list = Value::parse((*advert)["pvalue"].stringValue());
    advertisementAry = list && list->isArray() ? *list : Value::array();
    // One picture per advert, so a picture's index is its advert's.
    std::vector<std::string> images;
    for (size_t i = 0; i < advertisementAry.count(); ++i) images.push_back(advertisementAry[i]["img"].stringValue());

    const double W = bounds().width();
    if (images.empty()) {
        // With no adverts a 5-point spacer stands in; with them the banner takes half the width
        // plus the same 5 points, 165 at width 320.
        choiceTableView->setTableHeaderView(std::make_shared<View>(Rect{0, 0, W, 5}));
        return;
    }
    auto head = std::make_shared<View>(Rect{0, 0, W, W / 2 + 5});
    banner = std::make_shared<YTCycleBannerView>(Rect{0, 0, W, W / 2}, images, "placeholder");
    std::weak_ptr<int> alive = alive_;
    banner->onSelect = [this, alive](size_t i) {
        // The closure holds a plain pointer to the pane, so this check must come before any member
        // is used.
        if (alive.expired()) return;
        auto d = delegate.lock();
        if (d && i < advertisementAry.count()) d->choiceCycleScrollViewdidSelectDic(advertisementAry[i]);
    };
    head->addSubview(banner);
    choiceTableView->setTableHeaderView(head);
    banner->startAutoScroll();
}

// dataAry can be written by anyone, so outside rows are noticed by comparing it with what the pane
// last applied. It runs when a load starts and again when it answers: rows put in between raise
// the generation, and the late answer no longer matches.
void YTChoiceView::noteOutsideRows() {
    if (dataAry != lastApplied_) {
        // Rows set from outside since the last answer: loads from now on
        // are newer than them, earlier ones are not.
        lastApplied_ = dataAry;
        ++listGeneration_;
    }
}

void YTChoiceView::LoadData() {
    noteOutsideRows();
    // Copied because pageNO may change before the answer arrives; the answer must be handled as
    // the page it was asked for.
    const int page = pageNO;
    if (page == 1) {
        // Two quick reloads take generations 1 and 2. The first answer then finds 1 against 2 and
        // is dropped, with one load still counted, so the spinner keeps turning until the second
        // arrives.
        ++listGeneration_;
        ++pageOneInFlight_;
    }
    const uint64_t generation = listGeneration_;
    // The page size must equal kPageSize, by which applyAnswer recognises the last page.
    const Value args = Value::object({{"pageSize", "20"}, {"pageNO", format("%d", page)}});
    std::weak_ptr<int> alive = alive_;
    auto done = [this, alive, generation, page](bool ok, const Value& v) {
        if (alive.expired()) return;
        if (page == 1 && pageOneInFlight_ > 0) --pageOneInFlight_;
        noteOutsideRows();
        if (generation != listGeneration_) {
            // A newer list was asked for or put in since: this answer must
            // not touch it. The spinner stops unless a newer load still runs.
            if (page != 1)
                footer->endLoading();
            else if (pageOneInFlight_ == 0)
                header->finishLoading(*choiceTableView);
            return;
        }
        if (ok) {
            applyAnswer(v, page);
            return;
        }
        alertString(v["msg"].stringValue());
        endLoading(page);
        if (dataAry.count() == 0) showListLoadFailed(*choiceTableView);
        // The failed page is asked for again by the next load-more.
        if (page > 1) pageNO = page - 1;
    };
    net::Handler succ = [done](const Value& v) { done(true, v); };
    net::Handler fail = [done](const Value& v) { done(false, v); };
    auto target = std::make_shared<int>(0);
    // Only page 1 goes to the cache: the next start shows it as page 1.
    if (page == 1)
        net::RQHttpKit::AsyncRequestApi("/choice/getGameList", "POST", YTBaseViewController::paramDic(args), target,
                                        succ, fail, nullptr, net::kCacheKeyFeaturedLines);
    else
        net::RQHttpKit::AsyncRequestApi("/choice/getGameList", "POST", YTBaseViewController::paramDic(args), target,
                                        succ, fail, nullptr);
}

// Applies the answer to the current pageNO without the generation check that LoadData's own
// answers go through.
void YTChoiceView::Successful(const Value& answer) { applyAnswer(answer, pageNO); }

void YTChoiceView::Failure(const Value& failure) {
    alertString(failure["msg"].stringValue());
    endLoading(pageNO);
    if (dataAry.count() == 0) showListLoadFailed(*choiceTableView);
}

void YTChoiceView::endLoading(int page) {
    if (page == 1)
        header->finishLoading(*choiceTableView);
    else
        footer->endLoading();
}

void YTChoiceView::applyAnswer(const Value& answer, int page) {
    std::fprintf(stderr, "接收的数据 == %s\n", account::loggableAnswer(answer).description().c_str());
    const Value& rows = answer["respBody"]["gameInfo"];
    if (page <= 1) {
        header->finishLoading(*choiceTableView);
        dataAry = rows.isArray() ? rows : Value::array();
        // A fresh first page may well have more behind it.
        footer->isLastPage = false;
    } else {
        footer->endLoading();
        // Appending needs an array, and outside code may have left something else here.
        if (!dataAry.isArray()) dataAry = Value::array();
        for (size_t i = 0; i < rows.count() && rows.isArray(); ++i) dataAry.push(rows[i]);
    }
    // Fewer rows than the pages could hold means the end: 35 after page 2 is below 40. Exactly 40
    // leaves the footer active, and an empty page 3 then settles it, as 40 is below 60.
    if (dataAry.count() < size_t(std::max(page, 1)) * kPageSize) footer->isLastPage = true;
    // Without this the pane's own rows would look like outside ones at the next check, and answers
    // still due would be dropped.
    lastApplied_ = dataAry;
    choiceTableView->reloadData();
    // Layout is forced so that the footer judges its visibility against the table with the new
    // rows in place.
    choiceTableView->layoutIfNeeded();
    footer->updateVisibility(*choiceTableView);
}

void YTChoiceView::refreshViewDidLoading(View& sender) {
    // Header and footer share this entry and are told apart by address; any other sender is
    // ignored.
    if (&sender == header.get()) {
        pageNO = 1;
        footer->isLastPage = false;
        LoadData();
    } else if (&sender == footer.get()) {
        if (pageOneInFlight_ > 0) {
            // The list is about to be replaced; the next page of it means nothing.
            footer->endLoading();
            return;
        }
        // Raised first, because LoadData asks for whatever page pageNO names.
        pageNO += 1;
        LoadData();
    }
}

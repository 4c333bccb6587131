/*
 * Runs the paged lists and the tabbed screen around them. A request starts in requestPage, which
 * marks the page as pending under a new generation number, and send wraps the reply with list,
 * page and generation. listAnswered or listFailed unwraps it, drops it when a newer request has
 * begun, and otherwise updates rows, header, footer and empty view. Scrolling feeds the same path:
 * a pull asks for page 1, reaching the end asks for the next page. Tab taps and the pager both end
 * in selectTab, which keeps buttons, indicator and pager in step.
 */
#include "earlier/orders/PagedLists.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

#include "earlier/orders/OrderViews.h"
#include "net/SignedInState.h"
#include "net/WebSession.h"
#include "orders/YTOrderEvaluationViewController.h"
#include "platform/automation/ScreenDirectory.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Alert.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;

namespace earlier::orders {

PagedList::PagedList(int i, Rect frame) : index(i) {
    table = std::make_shared<TableView>(frame);
    table->setSeparatorStyle(TableViewCellSeparatorStyle::None);
    table->setBackgroundColor(Color::clear());
    table->setTableHeaderView(std::make_shared<View>(Rect{0, 0, frame.width(), 5}));
    table->accessibilityIdentifier = "list" + std::to_string(i);

    // The header lies above the content, from -60 to 0, so it is out of sight until the user pulls
    // the table down or setHeaderLoading opens an inset for it.
    header = std::make_shared<View>(Rect{0, -kHeaderHeight, frame.width(), kHeaderHeight});
    headerLab = std::make_shared<Label>(Rect{0, kHeaderHeight - 30, frame.width(), 20});
    headerLab->font = Font::system(13);
    headerLab->textColor = Color::gray();
    headerLab->textAlignment = TextAlignment::Center;
    headerLab->setText("下拉刷新");
    header->addSubview(headerLab);
    table->addSubview(header);

    footer = std::make_shared<View>(Rect{0, 0, frame.width(), kFooterHeight});
    footerLab = std::make_shared<Label>(Rect{0, 0, frame.width(), kFooterHeight});
    footerLab->font = Font::system(13);
    footerLab->textColor = Color::gray();
    footerLab->textAlignment = TextAlignment::Center;
    footerLab->accessibilityIdentifier = "footer" + std::to_string(i);
    footerLab->setText("加载更多数据");
    footer->addSubview(footerLab);
    table->setTableFooterView(footer);
}

// Each call raises the generation, which makes isCurrent false for all requests begun earlier on
// this list. The caller must send the request after this, since send reads the pending page and
// the generation from here.
uint64_t PagedList::begin(int page) {
    pending = page;
    asked = page;
    return ++generation_;
}

// Later pages are appended, and items that are not objects are left out. The list counts as ended
// when it holds fewer rows than full pages would give: 17 rows after page 2 is below 20, so it has
// ended. With exactly 20 rows it stays open, and an empty page 3 then closes it, as 20 is below
// 30.
void PagedList::arrived(int page, const Value& pageRows) {
    pending = 0;
    // Rows shown stay until the first page replaces them.
    if (page == 1) rows = Value::array();
    for (const auto& r : pageRows.items())
        if (r.isObject()) rows.push(r);
    pageNo = page;
    // Decided afresh on every answer, so a refresh clears an old mark.
    lastPage = rows.count() < size_t(pageNo) * kPageSize;
    setHeaderLoading(false);
    refreshFooterText();
}

// Rows and pageNo stay as they were, so the list remains readable and loadMore works out the same
// page again.
void PagedList::failed() {
    pending = 0;
    setHeaderLoading(false);
}

void PagedList::setHeaderLoading(bool on) {
    headerLoading = on;
    headerLab->setText(on ? "加载中..." : "下拉刷新");
    auto inset = table->contentInset();
    // The inset of 60 holds the header in view while loading. When it closes, a table still pulled
    // down is put back to 0, or it would rest on the empty space above the rows.
    inset.top = on ? kHeaderHeight : 0;
    table->setContentInset(inset);
    if (!on && table->contentOffset().y < 0) table->setContentOffset({table->contentOffset().x, 0});
}

void PagedList::refreshFooterText() { footerLab->setText(lastPage ? "已无更新的数据" : "加载更多数据"); }

// Only the texts change while scrolling; whether to load is decided in endedDragging when the
// finger lifts. A loading header keeps its text, and so does the footer of a list that has ended.
int PagedList::scrolled() {
    const double y = table->contentOffset().y;
    if (!headerLoading) headerLab->setText(y <= -kTrigger ? "松开刷新" : "下拉刷新");
    if (!lastPage) {
        const double bottom = y + table->bounds().height();
        footerLab->setText(bottom >= table->contentSize().height + 10 && table->isDragging() ? "松开刷新"
                                                                                             : "加载更多数据");
    }
    return 0;
}

// A pull of at least 65 points gives 1, unless the header is already loading. Otherwise 2 is given
// once the visible bottom reaches the 44-point footer: with content 1000 high in a table of 500,
// from an offset of 456 on. An empty or ended list never gives 2.
int PagedList::endedDragging() {
    const double y = table->contentOffset().y;
    if (y <= -kTrigger && !headerLoading) return 1;
    refreshFooterText();
    const double bottom = y + table->bounds().height();
    if (!lastPage && rows.count() > 0 && bottom >= table->contentSize().height - kFooterHeight) return 2;
    return 0;
}

// Both numbers are sent as text, for example "10" and "3". A subclass that overrides this should
// keep the page size at kPageSize, because arrived detects the last page by it.
Value EarlierListScreen::argsFor(int, int page) const {
    return Value::object({{"pageSize", std::to_string(PagedList::kPageSize)}, {"pageNo", std::to_string(page)}});
}

void EarlierListScreen::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double w = root->bounds().width(), h = root->bounds().height();
    root->addSubview(addNav(title(), kLeftBack, kNone));
    double top = kBarHeight;
    const auto titles = tabTitles();
    // A screen without tab titles still gets one list, and then has neither tab buttons nor an
    // indicator.
    const size_t n = std::max<size_t>(1, titles.size());
    if (!titles.empty()) {
        auto strip = std::make_shared<View>(Rect{0, top, w, 44});
        strip->setBackgroundColor(Color::white());
        root->addSubview(strip);
        const double tw = w / double(titles.size());
        const bool divided = dividesTabs();
        for (size_t i = 0; i < titles.size(); ++i) {
            // Undivided tabs leave half a point free on the right, except for the last. With two
            // divided tabs on a width of 320 the buttons cover 0 to 159.5 and 160.5 to 320, and
            // the line fills the point between them.
            Rect frame{tw * double(i), top, tw - (i + 1 < titles.size() ? 0.5 : 0), 44};
            // Divided tabs leave the point between them to the line.
            if (divided) frame = {tw * double(i) + (i > 0 ? 0.5 : 0), top, tw - 0.5, 44};
            auto b = std::make_shared<Button>(frame);
            b->setBackgroundColor(Color::white());
            b->titleLabel()->font = Font::system(14);
            b->setTitle(titles[i]);
            b->setTitleColor(Color::rgb(191, 191, 191));
            b->setTitleColor(Color::black(), StateSelected);
            b->setTag(int64_t(i));
            b->accessibilityIdentifier = "tab" + std::to_string(i);
            wireTab(b, int(i));
            root->addSubview(b);
            tabButtons.push_back(b);
        }
        if (divided) {
            for (size_t i = 1; i < titles.size(); ++i) {
                auto divider = std::make_shared<View>(Rect{tw * double(i) - 0.5, top + 7, 1, 30});
                divider->setBackgroundColor(Color::rgb(233, 233, 233));
                divider->accessibilityIdentifier = "tabDivider";
                root->addSubview(divider);
            }
        }
        auto line = std::make_shared<View>(Rect{0, top + 44, w, 1.5});
        line->setBackgroundColor(Color::rgb(233, 233, 233));
        root->addSubview(line);
        // As wide as a tab with the mark over all of it, or a strip with a
        // 100-point mark in its middle.
        const bool fills = indicatorFillsTab();
        // With two tabs on a width of 320 the strip is 160 wide, and the 100-point mark starts at
        // 30 inside it. AnimationsImgView later moves the strip only, and the mark goes along with
        // it.
        const double sw = fills ? tabButtons[0]->frame().width() : tw;
        statView = std::make_shared<View>(Rect{0, top + 43, sw, 2});
        const double markW = fills ? sw : 100;
        auto mark = std::make_shared<ImageView>(Rect{(sw - markW) / 2, 0, markW, 2});
        mark->setImage(imageNamed("line_checked"));
        mark->setBackgroundColor(Color::rgb(0, 156, 255));
        statView->addSubview(mark);
        root->addSubview(statView);
        // 44 points of tabs and the 1.5-point line below them.
        top += 45.5;
        tabButtons[0]->setSelected(true);
    }
    contentTop_ = top;
    scrollView = std::make_shared<ScrollView>(Rect{0, top, w, h - top});
    scrollView->pagingEnabled = true;
    scrollView->bounces = false;
    scrollView->showsHorizontalScrollIndicator = false;
    scrollView->setBackgroundColor(Color::clear());
    scrollView->setContentSize({w * double(n), h - top});
    scrollView->setDelegate(sharedAs<ScrollViewDelegate>(this));
    scrollView->accessibilityIdentifier = "pager";
    root->addSubview(scrollView);
    for (size_t i = 0; i < n; ++i) {
        auto list = std::make_unique<PagedList>(int(i), Rect{w * double(i), 0, w, h - top});
        list->table->setDataSource(sharedAs<TableViewDataSource>(this));
        list->table->setDelegate(sharedAs<TableViewDelegate>(this));
        scrollView->addSubview(list->table);
        lists.push_back(std::move(list));
    }
    // Loading starts in a second loop so that all the lists exist before a subclass's listView
    // runs.
    for (size_t i = 0; i < n; ++i)
        if (loadsAtStart(int(i))) listView(int(i));
}

// The header opened here is closed again by arrived or failed, so each request that starts this
// way needs its reply to reach one of them.
void EarlierListScreen::startList(int list) {
    if (list < 0 || size_t(list) >= lists.size()) return;
    if (startsWithHeader()) lists[size_t(list)]->setHeaderLoading(true);
    refreshList(list);
}

void EarlierListScreen::wireTab(const ButtonPtr& tab, int) {
    tab->addTarget(this, &EarlierListScreen::tabCilck, TouchUpInside);
}

// Allowed while another page is on its way: the new generation makes that older answer be ignored,
// so it cannot be appended to the fresh first page.
void EarlierListScreen::refreshList(int list) { requestPage(list, 1); }

void EarlierListScreen::loadMore(int list) {
    auto& l = *lists[size_t(list)];
    // A refresh on its way decides what the next page is; a failed page is
    // asked again rather than skipped.
    if (l.lastPage || l.pending == 1 || l.pageNo == 0) return;
    // pageNo moves only when a page arrives. Asking twice before the answer therefore requests the
    // same page again, and the first reply is dropped instead of adding its rows twice.
    requestPage(list, l.pageNo + 1);
}

// begin has to come first, because sendPage takes the page from the list's pending mark.
// pageRequested runs after the request has been handed over.
void EarlierListScreen::requestPage(int list, int page) {
    lists[size_t(list)]->begin(page);
    sendPage(list);
    pageRequested(list);
}

void EarlierListScreen::sendPage(int list) {
    send(list, handler(&EarlierListScreen::listAnswered), handler(&EarlierListScreen::listFailed));
}

void EarlierListScreen::send(int list, const net::Handler& success, const net::Handler& failure) {
    const auto& l = *lists[size_t(list)];
    // Page and generation are copied now, since the list's own values may belong to a newer
    // request by the time the reply comes.
    const int page = l.pending;
    const uint64_t generation = l.generation();
    // Both handlers receive an object with list, page, gen and answer instead of the bare reply. A
    // subclass with handlers of its own must pass that whole object on to listAnswered or
    // listFailed.
    auto wrap = [list, page, generation](const net::Handler& h) {
        return [h, list, page, generation](const Value& v) {
            h(Value::object({{"list", list}, {"page", page}, {"gen", int64_t(generation)}, {"answer", v}}));
        };
    };
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID(pathFor(list)), "POST", paramDic(argsFor(list, page)), self(),
                                    wrap(success), wrap(failure), overlayFor(list));
}

void EarlierListScreen::listAnswered(const Value& wrapped) {
    const int list = int(wrapped["list"].intValue());
    if (list < 0 || size_t(list) >= lists.size()) return;
    auto& l = *lists[size_t(list)];
    // A stale reply is dropped before anything is touched, so the header and the pending mark stay
    // with the newer request.
    if (!l.isCurrent(uint64_t(wrapped["gen"].intValue()))) return;
    const Value& answer = wrapped["answer"];
    l.lapsedPage = 0;
    // The rows change first, then the table is reloaded from them, and the empty view follows the
    // new count. pageArrived comes last and so sees the finished state.
    l.arrived(int(wrapped["page"].intValue()), rowsOf(list, answer));
    l.table->reloadData();
    showEmpty(list, l.rows.count() == 0);
    pageArrived(list);
}

void EarlierListScreen::listFailed(const Value& wrapped) {
    const int list = int(wrapped["list"].intValue());
    if (list < 0 || size_t(list) >= lists.size()) return;
    auto& l = *lists[size_t(list)];
    if (!l.isCurrent(uint64_t(wrapped["gen"].intValue()))) return;
    // The page is taken from the wrapper because failed clears the pending mark.
    const int page = int(wrapped["page"].intValue());
    l.failed();
    const Value& failure = wrapped["answer"];
    // The first condition guards the second: a list that opts out never starts a login and shows
    // the message instead. After a lapse no alert appears, and the page waits for LoginSuccessful.
    if (logsInAgainOnLapse(list) && loginAgainIfLapsed(failure)) {
        // Only this list's request is repeated after the re-login.
        l.lapsedPage = page;
        return;
    }
    alertShowWithMsg(failure["msg"].description());
}

void EarlierListScreen::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    for (auto& l : lists) {
        if (!l->lapsedPage) continue;
        const int page = l->lapsedPage;
        // Cleared before the request goes out, so that a repeat which lapses again can record its
        // page anew. A list that lapsed on page 3 asks for page 3 again and keeps its earlier
        // rows.
        l->lapsedPage = 0;
        requestPage(l->index, page);
    }
}

void EarlierListScreen::LoginFailure(const Value& failure) {
    YTBaseViewController::LoginFailure(failure);
    for (auto& l : lists) l->lapsedPage = 0;
}

ViewPtr EarlierListScreen::makeEmptyView(int list) { return noData(emptyText(list)); }

// At most one empty view exists per list. Hiding it also lets go of it, so the next empty answer
// builds a new one through makeEmptyView, which may return null to show nothing.
void EarlierListScreen::showEmpty(int list, bool show) {
    auto& l = *lists[size_t(list)];
    if (!show) {
        if (l.emptyView) l.emptyView->removeFromSuperview();
        l.emptyView.reset();
        return;
    }
    if (l.emptyView) return;
    l.emptyView = makeEmptyView(list);
    if (!l.emptyView) return;
    const Rect tf = l.table->bounds();
    const Rect f = l.emptyView->frame();
    // Centred on the list, unless the view already fills it (the trips' own empty views).
    if (f.height() < tf.height()) {
        // By default a view of 100 by 80 in a table of 320 by 400 lands at 110, 160. Being a
        // subview of the table, it scrolls along with it.
        const Point c = emptyViewCentre(list).value_or(Point{tf.width() / 2, tf.height() / 2});
        l.emptyView->setFrame({c.x - f.width() / 2, c.y - f.height() / 2, f.width(), f.height()});
    }
    l.table->addSubview(l.emptyView);
}

void EarlierListScreen::tabCilck(ViewPtr sender) {
    if (sender) selectTab(int(sender->tag()));
}

// The tab number is checked against the lists, not the buttons, as a screen without tabs has one
// list and no buttons. The indicator step is skipped there.
void EarlierListScreen::selectTab(int tab) {
    if (tab < 0 || size_t(tab) >= lists.size()) return;
    currentTab = tab;
    for (size_t i = 0; i < tabButtons.size(); ++i) tabButtons[i]->setSelected(int(i) == tab);
    if (size_t(tab) < tabButtons.size()) AnimationsImgView(tabButtons[size_t(tab)]);
    scrollView->setContentOffset({scrollView->bounds().width() * tab, scrollView->contentOffset().y});
}

// Only the horizontal position changes; the strip keeps its size and height. The animation holds
// its own reference to the view, so it does not depend on this screen's member.
void EarlierListScreen::AnimationsImgView(const ButtonPtr& tab) {
    if (!statView || !tab) return;
    const Rect f = statView->frame();
    const Rect to{tab->frame().minX(), f.minY(), f.width(), f.height()};
    auto mark = statView;
    if (indicatorSlideSeconds() <= 0) return mark->setFrame(to);
    View::animate(indicatorSlideSeconds(), [mark, to] { mark->setFrame(to); });
}

// Tables are matched by identity. A table that belongs to no list gives -1, which the table
// callbacks below turn into no rows, a blank cell or no action.
int EarlierListScreen::listOf(const TableView& tv) const {
    for (const auto& l : lists)
        if (l->table.get() == &tv) return l->index;
    return -1;
}

// Climbs from the button to the nearest enclosing cell and asks the table for its place. The
// result is -1 when there is no such cell, when the table does not know it, or when the row is
// past the current rows.
int EarlierListScreen::rowOfButton(int list, const ViewPtr& sender) const {
    if (!sender || list < 0) return -1;
    for (auto v = sender->superview(); v; v = v->superview()) {
        auto cell = std::dynamic_pointer_cast<TableViewCell>(v);
        if (!cell) continue;
        auto path = lists[size_t(list)]->table->indexPathForCell(cell);
        if (!path || size_t(path->row) >= lists[size_t(list)]->rows.count()) return -1;
        return path->row;
    }
    return -1;
}

int EarlierListScreen::numberOfRowsInSection(TableView& tv, int) {
    const int list = listOf(tv);
    return list < 0 ? 0 : int(lists[size_t(list)]->rows.count());
}

TableViewCellPtr EarlierListScreen::cellForRowAtIndexPath(TableView& tv, const IndexPath& indexPath) {
    const int list = listOf(tv);
    TableViewCellPtr cell;
    // The row is checked again because the rows may have changed since the table last counted
    // them. A null from cellFor also falls back to the blank cell.
    if (list >= 0 && size_t(indexPath.row) < lists[size_t(list)]->rows.count()) cell = cellFor(list, size_t(indexPath.row));
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "empty");
    cell->selectionStyle = TableViewCellSelectionStyle::None;
    cell->setBackgroundColor(Color::clear());
    return cell;
}

// Measures a row by building its cell, so cellFor must give the cell its final height and has to
// cope with being called more often than rows are shown.
std::optional<double> EarlierListScreen::heightForRowAtIndexPath(TableView& tv, const IndexPath& indexPath) {
    return cellForRowAtIndexPath(tv, indexPath)->frame().height();
}

void EarlierListScreen::didSelectRowAtIndexPath(TableView& tv, const IndexPath& indexPath) {
    tv.deselectRowAtIndexPath(indexPath, true);
    const int list = listOf(tv);
    if (list < 0 || size_t(indexPath.row) >= lists[size_t(list)]->rows.count()) return;
    rowTapped(list, size_t(indexPath.row));
}

// The pager reports here too, but it is no list's table and so matches nothing.
void EarlierListScreen::scrollViewDidScroll(ScrollView& sv) {
    for (auto& l : lists)
        if (l->table.get() == &sv) l->scrolled();
}

void EarlierListScreen::scrollViewDidEndDragging(ScrollView& sv, bool) {
    for (auto& l : lists) {
        if (l->table.get() != &sv) continue;
        switch (l->endedDragging()) {
            case 1:
                // The header is marked as loading before the request, which stops a second pull
                // from starting another refresh.
                l->setHeaderLoading(true);
                refreshList(l->index);
                break;
            case 2: loadMore(l->index); break;
            default: break;
        }
    }
}

void EarlierListScreen::scrollViewDidEndDecelerating(ScrollView& sv) {
    // Tables of the lists report here as well and are ignored. The width check keeps the division
    // below from running on a pager without a size.
    if (&sv != scrollView.get() || sv.bounds().width() <= 0) return;
    // On a pager 320 wide an offset of 640 gives page 2, the third list.
    const int page = int(std::floor(sv.contentOffset().x / sv.bounds().width()));
    // The page at rest acts as a tap on its tab.
    if (page >= 0 && size_t(page) < tabButtons.size())
        return tabButtons[size_t(page)]->sendActionsForControlEvents(TouchUpInside);
    selectTab(page);
}

void EarlierListScreen::confirmRating(const Value& order) {
    auto alert = AlertController::create(
        "提示", "是否立即评论？评论以后您的服务费将直接打入小9账上，请您完成行程以后再评论哦。");
    alert->addAction({"取消", AlertActionStyle::Cancel, nullptr});
    // The alert's action holds the screen weakly, so an open alert does not keep it alive, and
    // checks for the navigation controller again when tapped. The order is captured by value, as
    // the caller's reference may be gone by then.
    std::weak_ptr<ViewController> weak = std::static_pointer_cast<ViewController>(shared_from_this());
    alert->addAction({"确定", AlertActionStyle::Default, [weak, order](const AlertAction&) {
                          auto me = weak.lock();
                          if (!me || !me->navigationController()) return;
                          auto rating = std::make_shared<YTOrderEvaluationViewController>();
                          rating->guideDic = order;
                          rating->isChoice = false;
                          me->navigationController()->pushViewController(rating, true);
                      }});
    presentViewController(alert, true);
}

}  // namespace earlier::orders

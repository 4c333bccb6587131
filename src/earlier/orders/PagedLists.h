#pragma once
// The paged list of the first-generation screens: a table with a
// pull-to-refresh header ("下拉刷新", "松开刷新", "加载中...") that the screen can
// also start itself, and a load-more footer ("加载更多数据", "松开刷新",
// "已无更新的数据"). Each list keeps its own rows, page number and last-page
// mark, so an answer only ever fills the list that asked for it.
//
// EarlierListScreen is the screen around one or more such lists under tab
// buttons in a horizontal pager; subclasses say what each list asks for and
// how its rows look.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/automation/ScreenDirectory.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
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

namespace earlier::orders {

class PagedList {
public:
    static constexpr int kPageSize = 10;
    static constexpr double kHeaderHeight = 60;
    static constexpr double kTrigger = 65;
    static constexpr double kFooterHeight = 44;

    PagedList(int index, plat::Rect frame);

    const int index;
    plat::TableViewPtr table;
    plat::ViewPtr header;
    plat::LabelPtr headerLab;
    plat::ViewPtr footer;
    plat::LabelPtr footerLab;
    plat::ViewPtr emptyView;

    // Rows shown: pages 1 .. pageNo in answer order.
    plat::Value rows = plat::Value::array();
    // The last page that arrived (0 before the first).
    int pageNo = 0;
    // The page on its way (0: none).
    int pending = 0;
    // The page last asked for; a failed request keeps it.
    int asked = 0;
    bool lastPage = false;
    bool headerLoading = false;
    // The page whose request lapsed and waits for the re-login (0: none).
    int lapsedPage = 0;

    // A new request for the page: later answers to older requests are dropped.
    uint64_t begin(int page);
    bool isCurrent(uint64_t generation) const { return generation == generation_; }
    uint64_t generation() const { return generation_; }
    // The answer's rows for the page; the mark and texts follow.
    void arrived(int page, const plat::Value& pageRows);
    void failed();
    void setHeaderLoading(bool on);
    void refreshFooterText();

    // Scroll tracking; returns 1 for a pull-to-refresh, 2 for a load-more.
    int scrolled();
    int endedDragging();

private:
    uint64_t generation_ = 0;
};

class EarlierListScreen : public YTBaseViewController,
                          public plat::TableViewDataSource,
                          public plat::TableViewDelegate {
public:
    // ---- for subclasses ----
    virtual std::string title() const = 0;
    virtual std::vector<std::string> tabTitles() const { return {}; }
    virtual std::string pathFor(int list) const = 0;
    virtual plat::Value argsFor(int list, int page) const;
    virtual plat::Value rowsOf(int list, const plat::Value& answer) const { return answer["respBody"]; }
    virtual plat::TableViewCellPtr cellFor(int list, size_t row) = 0;
    virtual void rowTapped(int list, size_t row) {}
    virtual std::string emptyText(int list) const { return "暂无数据"; }
    // After a list's rows changed.
    virtual void pageArrived(int list) {}
    // After a page request went out.
    virtual void pageRequested(int list) {}
    // The view a list's requests cover with the loading overlay (none: no overlay).
    virtual plat::ViewPtr overlayFor(int list) { return nullptr; }
    // Whether the screen starts the list's header itself at load (else it only asks page 1).
    virtual bool startsWithHeader() const { return true; }
    // Whether the list asks its first page when the screen loads.
    virtual bool loadsAtStart(int list) const { return true; }
    // Whether a 1 x 30 line stands between the tabs.
    virtual bool dividesTabs() const { return false; }
    // Whether the indicator's picture fills its whole size (else 100 wide, centred).
    virtual bool indicatorFillsTab() const { return false; }
    // How long the indicator slides to a chosen tab (0: it moves at once).
    virtual double indicatorSlideSeconds() const { return 0; }
    // Whether a lapsed session ("0107") on the list logs in again and repeats the page.
    virtual bool logsInAgainOnLapse(int list) const { return true; }
    // Several tabs may show an empty view of their own; default the base one.
    virtual plat::ViewPtr makeEmptyView(int list);
    // Where in its list the empty view's centre lies (default: the list's centre).
    virtual std::optional<plat::Point> emptyViewCentre(int) { return std::nullopt; }
    // A list's own builder: starts its first page (its table is made with the
    // screen). Screens that name their lists' builders call startList there.
    virtual void listView(int list) { startList(list); }
    // Wires a tab button to its action; the pager's rest sends that action too.
    virtual void wireTab(const plat::ButtonPtr& tab, int index);

    // ---- state ----
    std::vector<std::unique_ptr<PagedList>> lists;
    std::vector<plat::ButtonPtr> tabButtons;
    plat::ViewPtr statView;
    std::shared_ptr<plat::ScrollView> scrollView;
    int currentTab = 0;

    void viewDidLoad() override;
    void LoginSuccessful(const plat::Value& answer) override;
    // A re-login that failed repeats nothing, now or with a later one.
    void LoginFailure(const plat::Value& failure) override;

    // The header in its loading state (where the screen starts it) and page 1 asked.
    void startList(int list);
    // Pull-to-refresh of a list (also what the header starts at load).
    void refreshList(int list);
    void loadMore(int list);
    virtual void selectTab(int tab);
    void tabCilck(plat::ViewPtr sender);
    // Moves the indicator under the tab button.
    void AnimationsImgView(const plat::ButtonPtr& tab);

    int listOf(const plat::TableView& tv) const;
    // The row of the cell that holds a button in that list, or -1.
    int rowOfButton(int list, const plat::ViewPtr& sender) const;
    const plat::Value& row(int list, size_t i) const { return lists[size_t(list)]->rows[i]; }

    // ---- table ----
    int numberOfRowsInSection(plat::TableView& tv, int section) override;
    plat::TableViewCellPtr cellForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override;
    void scrollViewDidScroll(plat::ScrollView& sv) override;
    void scrollViewDidEndDragging(plat::ScrollView& sv, bool decelerate) override;
    void scrollViewDidEndDecelerating(plat::ScrollView& sv) override;

    // The rating confirmation shared by the traveller's lists.
    void confirmRating(const plat::Value& order);

protected:
    void requestPage(int list, int page);
    // Sends the page the list asks for (its pending one): by default the
    // request of pathFor and argsFor. A screen that gives a list an exchange
    // of its own sends it with send() and its own handlers.
    virtual void sendPage(int list);
    // The request of the list's pending page; the answer, tagged with its list
    // and page, goes to the handlers, which hand it to listAnswered / listFailed.
    void send(int list, const net::Handler& success, const net::Handler& failure);
    void listAnswered(const plat::Value& wrapped);
    void listFailed(const plat::Value& wrapped);
    void showEmpty(int list, bool show);
    double contentTop() const { return contentTop_; }

private:
    double contentTop_ = 0;
};

}  // namespace earlier::orders

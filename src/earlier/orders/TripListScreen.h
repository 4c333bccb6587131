#pragma once

#include <memory>
#include <string>

#include "earlier/orders/PagedLists.h"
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

namespace earlier::orders {

// The traveller's trip lists: two tabs, the first list counting the seconds
// since its last answer. Both screens name their lists, tabs, loads and empty
// views alike; these are those names over the paged lists.
class EarlierTripListScreen : public EarlierListScreen {
public:
    ~EarlierTripListScreen() override;
    void pageArrived(int list) override;
    void pageRequested(int list) override;
    void viewDidLoad() override;
    double indicatorSlideSeconds() const override { return 0.2; }

    // Seconds since the coming list's last answer, at most 3600.
    int shijian = 0;
    std::shared_ptr<plat::Timer> timer;

    // The first and the second tab's list and button.
    plat::TableViewPtr tableView, tableView1;
    plat::ButtonPtr paymentBtn, evaluateBtn;
    // Their rows, pages 1 to the last one in answer order.
    const plat::Value& dataArray() const { return lists[0]->rows; }
    const plat::Value& dataArray2() const { return lists[1]->rows; }
    // The page last asked of each list (0 before the first).
    int pageNo() const { return lists[0]->asked; }
    int pageNoTwo() const { return lists[1]->asked; }

    // Each list's builder: its first page is asked at once.
    void PaymentView();
    void EvaluateOneView();
    void PaymentCilck(plat::ViewPtr sender);
    void EvaluateOneCilck(plat::ViewPtr sender);
    // The first list's request at its page and its answers; the second's.
    void WillLoadDatas();
    void WillSuccessful(const plat::Value& answer);
    void WillFailure(const plat::Value& failure);
    void LoadDatas();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    // A list with no rows: "你还没有“<its tab>”哦" over "开始探索".
    plat::ViewPtr travelView();
    plat::ViewPtr travelTwoView();
    // "开始探索": posts "Order" and leaves.
    void travelClick(plat::ViewPtr sender);

protected:
    plat::ViewPtr makeEmptyView(int list) override;
    void listView(int list) override;
    void sendPage(int list) override;
    void wireTab(const plat::ButtonPtr& tab, int index) override;
};

}  // namespace earlier::orders

namespace earlier::orders::trips {

void styleButton(const plat::ButtonPtr& b, const std::string& title, const char* picture, plat::Color color);

void pushScreen(plat::ViewController& from, const plat::ViewControllerPtr& vc);

// "你还没有“…”哦" over a button "开始探索".
plat::ViewPtr tripsEmptyView(EarlierListScreen& screen, int list, const std::string& name,
                       void (*wire)(EarlierListScreen&, const plat::ButtonPtr&));

void leaveWithOrder(plat::ViewController& screen);

}  // namespace earlier::orders::trips

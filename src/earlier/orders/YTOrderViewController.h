/*
 * Declares the order list with four tabs on top of EarlierListScreen. Overrides supply the
 * request, the cells and the tab wiring, while a builder and a touch handler exist for each tab.
 * Tabs, lists and state codes share one index from 0 to 3, and stateCode is the single place where
 * that index becomes a server code.
 */
#pragma once

#include <string>
#include <vector>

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

class YTOrderViewController : public EarlierListScreen {
public:
    PLAT_CLASS_NAME(YTOrderViewController)
    std::string title() const override { return "我的订单"; }
    std::vector<std::string> tabTitles() const override { return {"待付款", "待评价", "已评价", "已过期"}; }
    // Every tab asks the same path; the type argument set by argsFor makes the difference.
    std::string pathFor(int) const override { return "/order/list"; }
    plat::Value argsFor(int list, int page) const override;
    plat::TableViewCellPtr cellFor(int list, size_t row) override;
    void rowTapped(int list, size_t row) override;
    void pageArrived(int list) override;
    // Just the first tab is fetched when the screen opens. The others wait until selectTab starts
    // them.
    bool loadsAtStart(int list) const override { return list == 0; }
    void viewDidLoad() override;
    // Choosing the tab already shown also goes through here and starts its list again.
    void selectTab(int tab) override;

    static std::string stateCode(int list);

    // The four tabs' lists, buttons and builders (each starts its tab afresh from page 1).
    plat::TableViewPtr tableView, tableView1, tableView2, tableView3;
    // Second references to the base class's buttons in tab order, null until viewDidLoad has run.
    plat::ButtonPtr paymentBtn, evaluateBtn1, evaluateBtn2, overdueBtn;
    // pinjiaLab0 belongs to the first tab and pinjiaLab, without a number, to the second.
    plat::LabelPtr pinjiaLab0, pinjiaLab;
    void PaymentView();
    void EvaluateOneView();
    void EvaluateTwoView();
    void OverdueView();
    void PaymentCilck(plat::ViewPtr sender);
    void EvaluateOneCilck(plat::ViewPtr sender);
    void EvaluateTwoCilck(plat::ViewPtr sender);
    void OverdueCilck(plat::ViewPtr sender);

    // "/order/list" for the tab of the state code, at its page asked last.
    void LoadDatas(const std::string& type);
    // Shared by the requests of all four lists, as is Failure; both hand their value straight to
    // the base class.
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    // "/order/listcount": the count of orders waiting for a rating.
    void NumberSuccessful(const plat::Value& answer);
    void NumberFailure(const plat::Value& failure);

protected:
    void listView(int list) override;
    // Turns the list number into its state code and leaves the sending to LoadDatas.
    void sendPage(int list) override;
    void wireTab(const plat::ButtonPtr& tab, int index) override;
};

}  // namespace earlier::orders

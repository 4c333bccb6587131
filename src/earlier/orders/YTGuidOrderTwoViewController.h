/*
 * Declares the guide's order screen with two tabs. It fills in the hooks of EarlierListScreen with
 * titles, paths, rows and cells, and adds named access to the base's lists and tab buttons.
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

// The list index ties everything together: 0 is "精选" and 1 is "自由行" in titles, paths, rows and
// handlers alike, so a change of order has to be made in all of them.
class YTGuidOrderTwoViewController : public EarlierListScreen {
public:
    PLAT_CLASS_NAME(YTGuidOrderTwoViewController)
    std::string title() const override { return "我的订单"; }
    // Position in this vector is the list index that the other methods test.
    std::vector<std::string> tabTitles() const override { return {"精选", "自由行"}; }
    bool dividesTabs() const override { return true; }
    double indicatorSlideSeconds() const override { return 0.2; }
    bool indicatorFillsTab() const override { return true; }
    void viewDidLoad() override;
    // Must agree with rowsOf, which expects a different answer shape from each path.
    std::string pathFor(int list) const override { return list == 0 ? "/seline/guide/list" : "/order/guide/list"; }
    plat::Value rowsOf(int list, const plat::Value& answer) const override;
    std::string emptyText(int) const override { return "这里暂时还没有订单哦"; }
    plat::TableViewCellPtr cellFor(int list, size_t row) override;
    void rowTapped(int list, size_t row) override;
    // Button of a "自由行" row; the action is chosen by GuideServiceRows from the row's record.
    void orederCilck(plat::ViewPtr sender);
    // Button of a "精选" row; opens the chat for that order.
    void chatCilck(plat::ViewPtr sender);

    // "精选" (featured-line orders) and "自由行" (guide-service orders): lists, tabs, rows.
    plat::TableViewPtr JXTableView, ZYXTableView;
    plat::ButtonPtr jingXuanBtn, ziYouXingBtn;
    // Returns a reference to the list's own rows, not a copy, and needs lists to be filled first.
    const plat::Value& JXDataArray() const { return lists[0]->rows; }
    const plat::Value& ZYXDataArray() const { return lists[1]->rows; }
    // The page last asked of "自由行" and of "精选" (0 before the first).
    int pageNo() const { return lists[1]->asked; }
    // The numbering runs against the tab order here: the plain name belongs to list 1 and the
    // "Two" name to list 0.
    int pageNoTwo() const { return lists[0]->asked; }
    void jingXuanCilck(plat::ViewPtr sender);
    void ziYouXingCilck(plat::ViewPtr sender);
    // "/seline/guide/list" at "精选"'s page and its answers; "/order/guide/list" for "自由行".
    void JXLoadDatas();
    void JXSuccessful(const plat::Value& answer);
    void JXFailure(const plat::Value& failure);
    void LoadDatas();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);

protected:
    // Sends index 0 to JXLoadDatas and any other to LoadDatas.
    void sendPage(int list) override;
    void wireTab(const plat::ButtonPtr& tab, int index) override;
};

}  // namespace earlier::orders

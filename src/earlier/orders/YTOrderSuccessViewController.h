/*
 * Declares a screen on top of YTBaseViewController that lays out one record as a scrolling page.
 * The record comes in through guideDic, which starts as an empty object, and the views are kept as
 * members so that separate methods can reach them. The button handlers take the sending view, the
 * shape that touch targets use on the other screens here.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "earlier/orders/OrderPageBlocks.h"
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

class YTOrderSuccessViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTOrderSuccessViewController)
    plat::Value guideDic = plat::Value::object();
    bool isVerification = true;
    std::shared_ptr<plat::ScrollView> scrollView;
    plat::ViewPtr contactView;
    // The block "订单详情": the three services with their day tables, the remark;
    // then the row of the two buttons.
    plat::ViewPtr orderDetailsView;
    // Each of the three services has its own view and its own table, paired by the same prefix.
    plat::ViewPtr tubuView, daicheView, jiejiView;
    plat::TableViewPtr tubuTableView, daicheTableView, jiejiTableView;
    plat::ViewPtr beizhuView;
    plat::ViewPtr checkView;

    void viewDidLoad() override;
    void backClick(plat::ViewPtr sender) override;
    // The answer is false whatever the navigation controller, so no state of the page brings the
    // back gesture back.
    bool enablePanBack(plat::NavigationController&) override { return false; }
    void qurenCilck(plat::ViewPtr sender);
    void CheckCilck(plat::ViewPtr sender);
    void CallCilck(plat::ViewPtr sender);
    void OutCilck(plat::ViewPtr sender);
    // phoneType then user_id, when it is a number that can be dialled.
    std::optional<std::string> guidePhone() const;

private:
    // Held by shared pointer, so the object stays alive for as long as this member points to it,
    // whoever else uses it.
    std::shared_ptr<pageblocks::ServiceDays> days_;
};

}  // namespace earlier::orders

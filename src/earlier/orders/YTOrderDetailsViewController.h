/*
 * Declares the detail screen for an order opened from a list. Its creator supplies the order state
 * and list position, viewDidLoad builds the views from them, and the private row handlers fill
 * paymentView when the server answers. The view members are public, so other code can reach them
 * once the page is built.
 */
#pragma once

#include <memory>

#include "earlier/orders/DetailScreen.h"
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

namespace earlier::orders {

class YTOrderDetailsViewController : public EarlierDetailScreen {
public:
    PLAT_CLASS_NAME(YTOrderDetailsViewController)
    int stasindxe = 0;
    // Zero-based place of the order in its list; LoadDatas turns it into a page size.
    int indexPath = 0;
    // Moves between 1 and 2 as the payment panel closes and opens.
    int paymentstats = 1;
    PayCountdown countdown;
    plat::LabelPtr shijianLab, stateLab;
    plat::ViewPtr paymentView;
    std::shared_ptr<plat::ScrollView> totalscrollView;
    // The services with their day tables and the note, then the four actions.
    plat::ViewPtr orderDetailsView;
    // The service and note views are filled in while days_ is built and named.
    plat::ViewPtr tubuView, daicheView, jiejiView;
    plat::TableViewPtr tubuTableView, daicheTableView, jiejiTableView;
    plat::ViewPtr beizhuView;
    plat::ViewPtr queryView;

    void viewDidLoad() override;
    void backClick(plat::ViewPtr sender) override;
    void LoginSuccessful(const plat::Value& answer) override;
    void queryCilck(plat::ViewPtr sender);
    void PayCilck(plat::ViewPtr sender);
    void EvaluationCilck(plat::ViewPtr sender);
    void LoadDatas();
    void paymentJiemian();

private:
    void rowAnswered(const plat::Value& answer);
    void rowFailed(const plat::Value& failure);
    void showPayPart(int seconds);
    // Set when the row request met a lapsed login, until that request is repeated.
    bool lapsed_ = false;
    // Keeps the service blocks alive for as long as the screen.
    std::shared_ptr<pageblocks::ServiceDays> days_;
};

}  // namespace earlier::orders

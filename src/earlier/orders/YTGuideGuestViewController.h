/*
 * Declares the guide's guest screen, which is its own data source and delegate for the grid. The
 * public fields fall into two groups: the loaded list, and the state of the card for one chosen
 * guest, which is rebuilt each time a card opens.
 */
#pragma once

#include <memory>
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

class YTGuideGuestViewController : public YTBaseViewController,
                                   public plat::CollectionViewDataSource,
                                   public plat::CollectionViewDelegate {
public:
    PLAT_CLASS_NAME(YTGuideGuestViewController)
    std::shared_ptr<plat::CollectionView> collectionView;
    // The guests as last answered, objects only; the row of an index path is the position in it.
    plat::Value dateArray = plat::Value::array();
    // The guest whose card was opened last. It outlives the card, because the trip button closes
    // the card before passing this on.
    plat::Value indexDic = plat::Value::object();
    // Null while no card is open; touchesBegan and closeCard decide by that.
    plat::ViewPtr detailedView;
    // Whom the call button dials. Set on selection and kept after the card closes.
    std::string user_id;
    // The open card's scroll area and its booking block: the three services with
    // their day tables, then the remark.
    std::shared_ptr<plat::ScrollView> scrollView;
    plat::ViewPtr orderDetailsView;
    // These belong to the latest card and are replaced by the next one; closing a card does not
    // clear them.
    plat::ViewPtr tubuView, daicheView, jiejiView;
    plat::TableViewPtr tubuTableView, daicheTableView, jiejiTableView;
    plat::ViewPtr beizhuView;

    void viewDidLoad() override;
    void LoadData();
    void LoginSuccessful(const plat::Value& answer) override;
    void DetailedView(const plat::Value& guest);
    void DianHuaCilck(plat::ViewPtr sender);
    void TripCilck(plat::ViewPtr sender);
    void touchesBegan(plat::Point p) override;

    int numberOfItemsInSection(plat::CollectionView& cv, int section) override;
    plat::CollectionViewCellPtr cellForItemAtIndexPath(plat::CollectionView& cv, const plat::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(plat::CollectionView& cv, const plat::IndexPath& indexPath) override;

    // The guest's trip is over: its last day is before the server's today.
    static bool ended(const plat::Value& guest);

private:
    void answered(const plat::Value& answer);
    void failed(const plat::Value& failure);
    void closeCard();
    // True from a request refused for a lapsed log-in until LoginSuccessful repeats it.
    bool lapsed_ = false;
    // The notice for an empty list, kept so that the next answer can remove it.
    plat::ViewPtr emptyView_;
    std::shared_ptr<pageblocks::ServiceDays> days_;
};

}  // namespace earlier::orders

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

// The traveller's trip lists: the first list counts the seconds since its last answer.
class EarlierTripListScreen : public EarlierListScreen {
public:
    ~EarlierTripListScreen() override;
    void pageArrived(int list) override;
    void pageRequested(int list) override;
    void viewDidLoad() override;

    // Seconds since the coming list's last answer, at most 3600.
    int shijian = 0;
    std::shared_ptr<plat::Timer> timer;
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

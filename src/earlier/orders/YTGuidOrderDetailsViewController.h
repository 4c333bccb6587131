/*
 * Declares the detail screen of a single guide order, built on EarlierDetailScreen, with one tap
 * handler for chat and three for the itinerary.
 */
#pragma once

#include "earlier/orders/DetailScreen.h"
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

// Set guideDic before the view loads: the rows and buttons are made from it once, in viewDidLoad.
class YTGuidOrderDetailsViewController : public EarlierDetailScreen {
public:
    PLAT_CLASS_NAME(YTGuidOrderDetailsViewController)
    void viewDidLoad() override;
    void chatCilck(plat::ViewPtr sender);
    void formulateTripClick(plat::ViewPtr sender);
    // Shows the itinerary, or an alert when the record has none.
    void tripClick(plat::ViewPtr sender);
    // Opens the writing screen in its change mode.
    void modifyTripClick(plat::ViewPtr sender);
};

}  // namespace earlier::orders

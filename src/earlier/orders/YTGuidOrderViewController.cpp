/*
 * Fills and handles the rows of a guide's single order list. Cell content and the button's action
 * come from GuideServiceRows, and a tap on the row itself opens the detail screen with that row's
 * record.
 */
#include "earlier/orders/YTGuidOrderViewController.h"

#include <algorithm>
#include <memory>

#include "earlier/orders/GuideServiceRows.h"
#include "earlier/orders/OrderCells.h"
#include "earlier/orders/OrderViews.h"
#include "earlier/orders/YTGuidOrderDetailsViewController.h"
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

using namespace plat;

namespace earlier::orders {

// Each call loads a new cell, so the button target is added just once per cell.
TableViewCellPtr YTGuidOrderViewController::cellFor(int list, size_t i) {
    auto cell = YTOrederWillTableViewCell::loadFromNib();
    GuideServiceRows::fill(*cell, row(list, i));
    cell->orederBtn->addTarget(this, &YTGuidOrderViewController::orederCilck, TouchUpInside);
    return cell;
}

void YTGuidOrderViewController::rowTapped(int list, size_t i) {
    auto detail = std::make_shared<YTGuidOrderDetailsViewController>();
    // Set before the push, because the detail screen builds its rows from guideDic when its view
    // loads.
    detail->guideDic = row(list, i);
    push(*this, detail);
}

// Finds the row from the tapped button at tap time, so no index is stored in the cell. A negative
// result means no row, and the tap is ignored.
void YTGuidOrderViewController::orederCilck(ViewPtr sender) {
    const int r = rowOfButton(0, sender);
    if (r >= 0) GuideServiceRows::act(*this, row(0, size_t(r)));
}

}  // namespace earlier::orders

/*
 * Lists cities as rows of flag and name, and hands the tapped one to whoever listens. viewDidLoad
 * builds the bar and the table and makes the controller both data source and delegate, so the
 * table calls back here for counts, cells and heights, which come from dateArray and the cell's
 * nib. A tap posts the chosen city under kAnswer and then pops the page.
 */
#include "earlier/booking/YTDestinationViewController.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "earlier/booking/BookingCells.h"
#include "earlier/booking/PageParts.h"
#include "earlier/booking/ServiceBookingParts.h"
#include "net/DataInfo.h"
#include "net/RQHttpKit.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Cents.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/http/HttpClient.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/Image.h"
#include "platform/services/AlipayClient.h"
#include "platform/services/WeChatClient.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/PullRefresh.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/WebView.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;
using namespace earlier::parts;

void YTDestinationViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    auto bar = addNav("选择城市", kLeftBack, kNone);
    root->addSubview(bar);
    // The table takes the height left under the bar, so the bar has to be built first.
    tableView = std::make_shared<TableView>(Rect{0, bar->endY(), root->W(), root->H() - bar->endY()},
                                            TableViewStyle::Plain);
    tableView->setBackgroundColor(Color::clear());
    tableView->setDataSource(sharedAs<TableViewDataSource>(this));
    tableView->setDelegate(sharedAs<TableViewDelegate>(this));
    // The 20-point footer carries a half-point line at its top, inset 15 points from the left,
    // which closes the list below the last row.
    auto footer = std::make_shared<View>(Rect{0, 0, tableView->W(), 20});
    auto line = std::make_shared<View>(Rect{15, 0, tableView->W() - 15, 0.5});
    line->setBackgroundColor(Color::rgb(220, 220, 220));
    footer->addSubview(line);
    tableView->setTableFooterView(footer);
    root->addSubview(tableView);
}

int YTDestinationViewController::numberOfRowsInSection(TableView&, int) { return int(dateArray.count()); }

TableViewCellPtr YTDestinationViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
    const Value& city = dateArray[size_t(ip.row)];
    // The cast gives null both when no cell is waiting for reuse and when the cell is of another
    // type; in either case a new one comes from the nib. A reused cell still shows its former
    // city, so image and name are set on each pass.
    auto cell = std::dynamic_pointer_cast<YTDestinationTableViewCell>(
        tv.dequeueReusableCellWithIdentifier(YTDestinationTableViewCell::kNibName));
    if (!cell) cell = YTDestinationTableViewCell::loadFromNib();
    cell->setBackgroundColor(Color::clear());
    cell->countryImgView->setImage(imageNamedOrNull("flag_" + city["country_id"].stringValue()));
    cell->countryLab->setText(city["area_name"].stringValue());
    return cell;
}

std::optional<double> YTDestinationViewController::heightForRowAtIndexPath(TableView&, const IndexPath&) {
    // A cell is loaded from the nib just to read its height, so rows follow a change to the nib
    // without a constant to keep in step.
    return YTDestinationTableViewCell::loadFromNib()->H();
}

void YTDestinationViewController::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
    tv.deselectRowAtIndexPath(ip, true);
    // Held as a Value of its own, not as a reference into dateArray, so it stays valid if a
    // listener replaces the array.
    const Value city = dateArray[size_t(ip.row)];
    // The answer goes out before the pop, and goes out even when there is no navigation controller
    // to pop from.
    NotificationCenter::defaultCenter().post(kAnswer, city);
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

/*
 * Declares the city list page, a controller that is its own table data source and delegate. The
 * page that opens it supplies the cities in dateArray and observes kAnswer, whose notification
 * carries the tapped city's Value.
 */
#pragma once

#include <optional>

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

class YTDestinationViewController : public YTBaseViewController,
                                    public plat::TableViewDataSource,
                                    public plat::TableViewDelegate {
public:
    PLAT_CLASS_NAME(YTDestinationViewController)
    static constexpr const char* kAnswer = "DestinationViewController";
    /* One object per row, read for its country_id and area_name. It starts empty, and the class
       neither fills it nor reloads the table, so set it before the table first asks for rows. */
    plat::Value dateArray = plat::Value::array();
    /* Null until viewDidLoad has run. */
    plat::TableViewPtr tableView;
    void viewDidLoad() override;
    int numberOfRowsInSection(plat::TableView& tv, int section) override;
    plat::TableViewCellPtr cellForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& ip) override;
    std::optional<double> heightForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& ip) override;
    /* Row indexes go straight into dateArray, so the array must not shrink while the table still
       shows the old rows. */
    void didSelectRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& ip) override;
};

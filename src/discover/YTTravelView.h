#pragma once
// Pane 1 of the root screen: the destination cities. The root hands it no
// data and reads back taps through TravelDelegate.

#include <memory>

#include "platform/foundation/Value.h"
#include "platform/ui/TableView.h"
#include "shell/YTBaseView.h"

class TravelDelegate {
public:
    virtual ~TravelDelegate() = default;
    // A tapped city.
    virtual void travelIndexPathDic(const plat::Value& dic) {}
    virtual void travelIndexPath_row(int64_t row) {}
};

class YTTravelView : public YTBaseView {
public:
    YTTravelView(plat::Rect frame, plat::Value dataAry);
    PLAT_CLASS_NAME(YTTravelView)

    std::weak_ptr<TravelDelegate> delegate;
    plat::Value dataAry = plat::Value::array();
    plat::TableViewPtr choiceTableView;
};

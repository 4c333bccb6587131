#pragma once
// Pane 1 of the root screen: the destination cities, one answer, no paging.
// The root hands it no data and reads back taps through TravelDelegate. The
// last answer is kept in the answer cache and shown at once on the next start.

#include <cstdint>
#include <memory>

#include "platform/foundation/Value.h"
#include "platform/ui/PullRefresh.h"
#include "platform/ui/TableView.h"
#include "screenkit/YTBaseView.h"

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
    std::shared_ptr<plat::RefreshHeaderView> header;

    void LoadData();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    // The pull-down header asks for the list again.
    void refreshViewDidLoading(plat::View& sender);

private:
    struct Glue;
    void startHeaderLoading();
    std::shared_ptr<Glue> glue_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

#pragma once
// Pane 0 of the root screen: the featured lines. The root hands it no data
// and reads back taps through ChoiceDelegate.

#include <memory>

#include "platform/foundation/Value.h"
#include "platform/ui/PullRefresh.h"
#include "platform/ui/TableView.h"
#include "shell/YTBaseView.h"

class ChoiceDelegate {
public:
    virtual ~ChoiceDelegate() = default;
    // A tapped featured line.
    virtual void choiceIndexPathDic(const plat::Value& dic) {}
    // A tapped banner.
    virtual void choiceCycleScrollViewdidSelectDic(const plat::Value& dic) {}
    virtual void choiceIndexPath_row(int64_t row) {}
};

class YTChoiceView : public YTBaseView {
public:
    YTChoiceView(plat::Rect frame, plat::Value dataAry);
    PLAT_CLASS_NAME(YTChoiceView)

    std::weak_ptr<ChoiceDelegate> delegate;
    // What the list shows.
    plat::Value dataAry = plat::Value::array();
    plat::TableViewPtr choiceTableView;
    std::shared_ptr<plat::LoadMoreFooterView> footer;
};

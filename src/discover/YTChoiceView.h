#pragma once
// Pane 0 of the root screen: the featured lines, twenty to a page, under a
// banner of adverts. The root hands it no data and reads back taps through
// ChoiceDelegate. The last page 1 answer is kept in the answer cache and shown
// at once on the next start.

#include <cstdint>
#include <memory>

#include "discover/AutoLoadFooterView.h"
#include "discover/YTCycleBannerView.h"
#include "platform/foundation/Value.h"
#include "platform/ui/PullRefresh.h"
#include "platform/ui/TableView.h"
#include "screenkit/YTBaseView.h"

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
    static constexpr int kPageSize = 20;

    YTChoiceView(plat::Rect frame, plat::Value dataAry);
    ~YTChoiceView() override;
    PLAT_CLASS_NAME(YTChoiceView)

    std::weak_ptr<ChoiceDelegate> delegate;
    // What the list shows.
    plat::Value dataAry = plat::Value::array();
    plat::TableViewPtr choiceTableView;
    std::shared_ptr<AutoLoadFooterView> footer;
    std::shared_ptr<plat::RefreshHeaderView> header;
    // The banner's adverts (AdvertItemRecord), read once when the pane is made.
    plat::Value advertisementAry = plat::Value::array();
    std::shared_ptr<YTCycleBannerView> banner;
    // The page last asked for.
    int pageNO = 1;

    // Asks for page pageNO.
    void LoadData();
    // An answer for page 1 (also the cached one) or for the page asked.
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    // The header (reload from page 1) or the footer (next page) asks.
    void refreshViewDidLoading(plat::View& sender);

    // The row height for a pane of width W.
    static double rowHeightFor(double W) { return (W - 10) / 6 * 4 + 35; }
    // True while a load started by this pane has not answered.
    bool isLoadingPageOne() const { return pageOneInFlight_ > 0; }

private:
    struct Glue;
    void applyAnswer(const plat::Value& answer, int page);
    void endLoading(int page);
    void buildBanner();
    std::shared_ptr<Glue> glue_;
    // Requests check it so a pane that is gone is not called back.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    // Bumped by every load of page 1: answers of an older list are dropped.
    uint64_t listGeneration_ = 0;
    int pageOneInFlight_ = 0;
    // The rows as this pane last set them; anything else was put there from
    // outside (a filter result) and is newer than loads started before it.
    plat::Value lastApplied_ = plat::Value::array();
    void noteOutsideRows();
};

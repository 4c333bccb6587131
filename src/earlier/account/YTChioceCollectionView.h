/*
 * Declares a table of saved lines that loads itself and acts as its own data source and delegate.
 * A host calls create, sets the delegate and adds the view; taps on rows and lapsed log-ins then
 * come back through that delegate.
 */
#pragma once

#include <memory>
#include <optional>

#include "earlier/account/ChoiceCollectionDelegate.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "screenkit/YTBaseView.h"

namespace earlier {

class YTChioceCollectionView : public YTBaseView,
                               public plat::TableViewDataSource,
                               public plat::TableViewDelegate {
public:
    PLAT_CLASS_NAME(YTChioceCollectionView)
    // The list argument is not used; the view loads its own rows.
    static std::shared_ptr<YTChioceCollectionView> create(plat::Rect frame, const plat::Value& dataAry);
    // Leaves the view without a table or a request; create adds both.
    explicit YTChioceCollectionView(plat::Rect frame) : YTBaseView(frame) {}

    void LoadData();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    void collectCilck(plat::ViewPtr sender);
    void xihuanLoadData(const plat::Value& line);
    void XiHuanFeiSuccessful(const plat::Value& answer);
    void XiHuanFeiFailure(const plat::Value& failure);

    int numberOfRowsInSection(plat::TableView& tv, int section) override;
    plat::TableViewCellPtr cellForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override;

    // Place of the cell whose button was tapped last; empty before the first tap or when the table
    // does not know the cell.
    std::optional<plat::IndexPath> path;
    // Weak, because the host owns this view and a strong pointer back would keep both alive.
    std::weak_ptr<ChoiceCollectionDelegate> delegate;
    // The rows on show, indexed by table row. Replace it only together with a reloadData, or
    // counts and cells disagree.
    plat::Value dataAry = plat::Value::array();
    plat::TableViewPtr choiceTableView;

private:
    void setUp();
};

}  // namespace earlier

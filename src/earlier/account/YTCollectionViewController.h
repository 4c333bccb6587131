/*
 * Declares the favourites screen, which feeds its own guide grid and hosts the lines page as its
 * delegate. The pager, tabs and grid exist once viewDidLoad has run, so methods that touch them
 * must not be called earlier.
 */
#pragma once

#include <memory>
#include <string>

#include "earlier/account/ChoiceCollectionDelegate.h"
#include "earlier/account/YTChioceCollectionView.h"
#include "platform/foundation/Value.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Control.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "screenkit/YTBaseViewController.h"

namespace earlier {

// Must be owned by a shared_ptr, since the delegates it hands out are made from shared_from_this.
class YTCollectionViewController : public YTBaseViewController,
                                   public ChoiceCollectionDelegate,
                                   public plat::CollectionViewDataSource,
                                   public plat::CollectionViewDelegateFlowLayout {
public:
    PLAT_CLASS_NAME(YTCollectionViewController)
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Serves as both the first load and the reload of the lines page.
    void jingxuanchoiceCollectView();
    void LoadData();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    void LoginSuccessful(const plat::Value& answer) override;
    void PaymentCilck(plat::ViewPtr sender);
    void EvaluateOneCilck(plat::ViewPtr sender);
    void AnimationsImgView(const plat::ViewPtr& tab);
    void scrollViewDidEndDecelerating(plat::ScrollView& sv) override;
    void CollectionCilck(plat::ViewPtr sender);
    void collectionLoadData(const std::string& uid);
    void collectionSuccessful(const plat::Value& answer);
    void collectionFailure(const plat::Value& failure);

    void choiceCollectionIndexPathDic(const plat::Value& line) override;
    // True keeps the lines page from showing its own alert after a failed load.
    bool choiceCollectionFailureStatc(const std::string& statc) override;
    bool choiceCollectionAlert(const std::string& text) override;

    int numberOfItemsInSection(plat::CollectionView& cv, int section) override;
    plat::CollectionViewCellPtr cellForItemAtIndexPath(plat::CollectionView& cv,
                                                       const plat::IndexPath& indexPath) override;
    bool shouldSelectItemAtIndexPath(plat::CollectionView& cv, const plat::IndexPath& indexPath) override {
        return true;
    }
    void didSelectItemAtIndexPath(plat::CollectionView& cv, const plat::IndexPath& indexPath) override;

    // What to load after a renewed log-in: "0" the guide grid, "1" the lines page.
    std::string statcStr;
    plat::ButtonPtr paymentBtn;
    plat::ButtonPtr evaluateBtn;
    plat::ViewPtr statView;
    std::shared_ptr<plat::ScrollView> scrollView;
    // Replaced by a new view on each load, so a pointer kept elsewhere soon refers to a page no
    // longer on show.
    std::shared_ptr<YTChioceCollectionView> chioceCollectView;
    std::shared_ptr<plat::CollectionView> collectionView;
    // The guide records, indexed by the grid's row; change them only together with a reloadData.
    plat::Value dateArray = plat::Value::array();
    // Set only while the notice is on the grid; it is taken off and reset in the same step.
    plat::ViewPtr emptyView;
};

// Opens the guide profile when that screen is registered; else nothing.
void openGuideProfile(plat::ViewController& from, const plat::Value& guide);

}  // namespace earlier

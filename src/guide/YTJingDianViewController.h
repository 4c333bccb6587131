#pragma once
// The guide's scenic spots ("景点管理") as a three-column grid: a tap marks or
// unmarks a spot, the last cell opens the new-spot form, and "确定" hands the
// marked spots back as "YTJingDianViewController" {"jingdian": [...]}.

#include "platform/foundation/Value.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "screenkit/YTBaseViewController.h"

class YTJingDianCollectionViewCell : public plat::CollectionViewCell {
public:
    YTJingDianCollectionViewCell();
    PLAT_CLASS_NAME(YTJingDianCollectionViewCell)
    plat::ViewPtr yuanView;
    std::shared_ptr<plat::ImageView> iconImgView, bgImgView;
    plat::ButtonPtr xuanzeBtn;
    plat::LabelPtr nameLab;
    void layoutSubviews() override;
};

class YTJingDianViewController : public YTBaseViewController,
                                 public plat::CollectionViewDataSource,
                                 public plat::CollectionViewDelegateFlowLayout {
public:
    PLAT_CLASS_NAME(YTJingDianViewController)
    static constexpr const char* kChosenNotification = "YTJingDianViewController";
    ~YTJingDianViewController() override;

    plat::Value xuanZhongArray = plat::Value::array();  // marked spots, in marking order
    plat::Value dataArray = plat::Value::array();       // the guide's spots
    std::shared_ptr<plat::CollectionView> jingDianCollectionView;

    static bool sameSpot(const plat::Value& a, const plat::Value& b) {
        return a["scenicID"].stringValue() == b["scenicID"].stringValue();
    }
    bool isMarked(const plat::Value& spot) const;

    void viewDidLoad() override;
    void myCollectionView();
    void LoadData();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    void LoginSuccessful(const plat::Value& answer) override;
    void PreservationClick(plat::ViewPtr sender) override;
    void addNotif(const plat::Value& userInfo);

    int numberOfItemsInSection(plat::CollectionView& cv, int section) override;
    plat::CollectionViewCellPtr cellForItemAtIndexPath(plat::CollectionView& cv, const plat::IndexPath& ip) override;
    void didSelectItemAtIndexPath(plat::CollectionView& cv, const plat::IndexPath& ip) override;

private:
    bool observingNew_ = false;
};

#pragma once
// The guide's pictures ("管理相册"): the home-page picture, the cover and an
// album of at most 12. A picture is cropped to 6:7, uploaded at once and its
// address put in the slot; every change is posted as
// "YTGuide_PhotoGalleryViewController" with {"fis_photeUrl",
// "present_photoUrl", "pictureIMGAry"}. Nothing else goes to the server here.

#include "screenkit/PhotoPickFlow.h"
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/CollectionView.h"
#include "screenkit/YTBaseViewController.h"

class YTGuide_PhotoGalleryViewController : public YTBaseViewController,
                                           public plat::CollectionViewDataSource,
                                           public plat::CollectionViewDelegateFlowLayout {
public:
    PLAT_CLASS_NAME(YTGuide_PhotoGalleryViewController)
    static constexpr const char* kChangedNotification = "YTGuide_PhotoGalleryViewController";
    static constexpr size_t kMaxAlbum = 12;
    enum : int64_t { kHomeDelete = 300, kCoverDelete = 301, kAlbumDelete = 302, kSourceSheetTag = 7106 };

    std::string fis_photeUrl;
    std::string present_photoUrl;
    plat::Value pictureIMGAry = plat::Value::array();

    std::shared_ptr<plat::CollectionView> collectionView;
    // The sections' titles and the notes after them, made on first use.
    const plat::Value& biaotiAry();
    const plat::Value& biaotiAry2();
    int zhaoIndex = 0;
    std::string ImgData;
    bool editing() const;

    // The record posted after every change.
    plat::Value record() const;

    void viewDidLoad() override;
    void myCollectionView();
    void PreservationClick(plat::ViewPtr sender) override;
    void shanchuCilck(plat::ViewPtr sender);
    void imgLoadData();
    void imgSuccessful(const plat::Value& answer);
    void imgFailure(const plat::Value& failure);
    void LoginSuccessful(const plat::Value& answer) override;

    int numberOfSectionsInCollectionView(plat::CollectionView& cv) override;
    int numberOfItemsInSection(plat::CollectionView& cv, int section) override;
    plat::CollectionViewCellPtr cellForItemAtIndexPath(plat::CollectionView& cv, const plat::IndexPath& ip) override;
    plat::CollectionReusableViewPtr viewForSupplementaryElementOfKind(plat::CollectionView& cv, const std::string& kind,
                                                                      const plat::IndexPath& ip) override;
    void didSelectItemAtIndexPath(plat::CollectionView& cv, const plat::IndexPath& ip) override;
    void actionSheetClickedButtonAtIndex(plat::ActionSheet& sheet, int index) override;

private:
    void showSourceSheet();
    void post();
    void cropped(const plat::ImagePtr& image);
    std::shared_ptr<PhotoPickFlow> photoFlow_;
    plat::Value biaotiAry_, biaotiAry2_;
};

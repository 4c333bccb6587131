#pragma once
// Adding or changing one of the guide's services: type, name, description, up
// to three pictures (kept and new together) and, for the types the server
// defines, a price rule. The guide makes only "美食" and "住宿"; the server's
// pick-up, drop-off and companion services come loaded with their type, name
// and description locked. A save uploads the new pictures first and posts
// "YTService_IncreaseViewController".

#include "screenkit/PhotoPickFlow.h"
#include <optional>
#include <string>
#include <vector>

#include "guide/GuideFormKit.h"
#include "platform/foundation/Value.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

class YTService_IncreaseViewController : public GuideFormViewController,
                                         public plat::CollectionViewDataSource,
                                         public plat::CollectionViewDelegateFlowLayout,
                                         public plat::PickerViewDataSource,
                                         public plat::PickerViewDelegate {
public:
    PLAT_CLASS_NAME(YTService_IncreaseViewController)
    static constexpr const char* kSavedNotification = "YTService_IncreaseViewController";
    static constexpr size_t kMaxPictures = 3;
    static constexpr size_t kNameLimit = 10, kDescriptionLimit = 20;
    enum : int64_t {
        kSheetCover = 700, kTypeSheet = 701, kSheetCancel = 400, kSheetDone = 401, kPriceTopLine = 360,
        kLeaveAlert = 2000, kSubmitAlert = 2001, kSourceSheetTag = 7110, kDeleteBase = 500
    };

    // Set by the opener: the service to change (empty for a new one) and its status.
    std::string serviceID;
    plat::Value serviceStatc;

    plat::Value dataDic = plat::Value::object();  // the loaded service
    plat::Value typeDic = plat::Value::object();  // {"type", "name"}
    std::vector<std::string> zhanshiArray;        // kept picture addresses
    std::vector<std::string> dispayArray;         // new pictures, JPEG data
    std::optional<std::string> moneyStr;          // the price rule text
    // {"type": "1", "name": "美食"}, {"type": "2", "name": "住宿"}.
    static const plat::Value& typeArray();
    // The display name of a type code; empty for a code outside the table.
    static std::string typeName(const std::string& code);
    static bool isServerType(const std::string& code);

    std::shared_ptr<plat::ScrollView> scrollView;
    plat::ViewPtr serviceView, DisplayView, moneyView;
    plat::ButtonPtr typeBtn;
    plat::LabelPtr typeLab, moneyTiShiLab;
    plat::TextFieldPtr serviceNameTxt, serviceDescriptionTxt;
    std::shared_ptr<plat::CollectionView> dispayCollectionView;
    std::shared_ptr<plat::PickerView> typePicker;

    void viewDidLoad() override;
    bool enablePanBack(plat::NavigationController&) override { return false; }
    void serviceIncreaseView();
    void bianJiLoadDatas();
    void bianJiSuccessful(const plat::Value& answer);
    void bianJiFailure(const plat::Value& failure);
    void imgLoadData();
    void imgSuccessful(const plat::Value& answer);
    void imgFailure(const plat::Value& failure);
    void LoadDatas();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    void LoginSuccessful(const plat::Value& answer) override;
    void typeCilck(plat::ViewPtr sender);
    void CaneladdDoneCilck(plat::ViewPtr sender);
    void moneyCilck(plat::ViewPtr sender);
    void moneyNotif(const plat::Value& userInfo);
    void shanchuCilck(plat::ViewPtr sender);
    void backClick(plat::ViewPtr sender) override;
    void PreservationClick(plat::ViewPtr sender) override;
    // The save's arguments from the state now.
    plat::Value saveArguments() const;
    bool isNewService() const { return serviceID.empty(); }

    // ---- delegates ----
    int numberOfItemsInSection(plat::CollectionView& cv, int section) override;
    plat::CollectionViewCellPtr cellForItemAtIndexPath(plat::CollectionView& cv, const plat::IndexPath& ip) override;
    void didSelectItemAtIndexPath(plat::CollectionView& cv, const plat::IndexPath& ip) override;
    void actionSheetClickedButtonAtIndex(plat::ActionSheet& sheet, int index) override;
    void alertViewClickedButtonAtIndex(plat::AlertView& alert, int index) override;
    int numberOfComponentsInPickerView(plat::PickerView&) override { return 1; }
    int numberOfRowsInComponent(plat::PickerView&, int) override;
    std::string titleForRow(plat::PickerView&, int row, int) override;
    void didSelectRow(plat::PickerView&, int row, int) override;

private:
    void submit();
    void relayout();
    void cropped(const plat::ImagePtr& image);
    std::string loadedType() const { return dataDic["service_TYPE"].stringValue(); }
    size_t limitOf(const plat::TextField& tf) const override;
    // The request to repeat after a silent re-login: 0 load, 1 upload, 2 save.
    int indexStatc = -1;
    // Names the upload of the current save appended to zhanshiArray.
    size_t uploadedNames_ = 0;
    std::optional<int> pickedRow_;
    bool formBuilt_ = false;
    std::shared_ptr<PhotoPickFlow> photoFlow_;
};

/*
 * Holds the state and the entry points of a form screen for one record, where gameDic alone
 * decides between editing and creating. Input gathers in public fields such as the picture
 * vectors, the tag and spot arrays and moneyStr, and saveArguments, being const, can only read
 * them. Loading, uploading and saving each have a start method with a success and a failure
 * handler, and indexStatc records which of the three ran last. The two collection views and the
 * two tables share one set of data source and delegate methods, so those methods must tell the
 * views apart by the reference passed in.
 */
#pragma once
// Creating or editing a featured line: title, description, cover, three to
// five display pictures (kept and new together), highlights, tags, scenic
// spots, days and the price rule, travel notices. "保存" checks nine entries
// in order, uploads the new cover and pictures, then adds or updates the line
// and posts "YTNewFeaturedViewController".

#include "screenkit/PhotoPickFlow.h"
#include <optional>
#include <string>
#include <vector>

#include "guide/GuideFormKit.h"
#include "platform/foundation/Value.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

class YTNewFeaturedViewController : public GuideFormViewController,
                                    public plat::CollectionViewDataSource,
                                    public plat::CollectionViewDelegateFlowLayout,
                                    public plat::TableViewDataSource,
                                    public plat::TableViewDelegate {
public:
    PLAT_CLASS_NAME(YTNewFeaturedViewController)
    static constexpr const char* kSavedNotification = "YTNewFeaturedViewController";
    // The picture bounds apply to dispayUrlArray and dispayArray added together: two kept and one
    // new reach the minimum of three.
    static constexpr size_t kMinPictures = 3, kMaxPictures = 5, kMaxItems = 7;
    // Tags for buttons, alerts and fields share one number space, so a new value must not collide
    // with these. The three delete bases lie 1000 apart, which leaves room to add an index: index
    // 2 gives 3002, 4002 and 5002.
    enum : int64_t {
        kCoverButton = 300, kCoverDelete = 301, kPlus = 400, kMinus = 401, kAddHighlight = 600, kAddTag = 601,
        kAddNotice = 602, kHighlightAlert = 800, kNoticeAlert = 801, kHighlightField = 666, kNoticeField = 667,
        kLeaveAlert = 2000, kSubmitAlert = 2001, kSourceSheetTag = 7102, kPictureDeleteBase = 3000,
        kSpotDeleteBase = 4000, kRowDeleteBase = 5000
    };

    plat::Value gameDic;  // {"lineid", "status"}; null or empty for a new line
    plat::Value dataDic;
    std::string fengMianImgData;  // a new cover, JPEG
    std::string fengMianImgUrl;   // the cover's address or stored name
    // Kept and new pictures stay in separate vectors because one holds addresses as text and the
    // other raw image bytes in the same string type; mixing them would compile unnoticed.
    std::vector<std::string> dispayUrlArray;  // kept display pictures
    std::vector<std::string> dispayArray;     // new display pictures, JPEG
    std::vector<std::string> higArray, travelArray;
    // Starts as an empty array, not null, so it can be counted or appended to before anything is
    // chosen.
    plat::Value biaoQianArray = plat::Value::array();  // LineTagRecord
    plat::Value jingdianArray = plat::Value::array();  // ScenicSpotRecord
    int indexDay = 1;
    // Unset means no price rule at all, which differs from a rule that is an empty string.
    std::optional<std::string> moneyStr;
    bool isFengmian = false;

    // These view pointers are null until the form is built, so code that may run earlier has to
    // test them.
    std::shared_ptr<plat::ScrollView> myScrollView;
    plat::TextFieldPtr desTitetxt, descriptiontxt;
    plat::ViewPtr titleView, coverView, DisplayView, HighlightsView, BiaoqianView, jingdianView, dayMoneyView,
        travelView, ziBiaoQianView;
    std::shared_ptr<plat::TableView> higTableView, travelTableView;
    std::shared_ptr<plat::CollectionView> dispayCollectionView, jingdianCollectionView;
    plat::LabelPtr tianshuLab, moneyTishiLab;
    plat::ButtonPtr coverBtn, coverDeleteBtn, plusBtn, minusBtn;
    std::shared_ptr<plat::AlertView> customAlertView, travelAlertView;

    // A null value, a value that is not an object and an empty object all count as a new line.
    bool isEdit() const { return gameDic.isObject() && gameDic.count() > 0; }
    plat::Value saveArguments() const;

    void viewDidLoad() override;
    bool enablePanBack(plat::NavigationController&) override { return false; }
    void bianJiLoadData();
    void bianJiSuccessful(const plat::Value& answer);
    void bianJiFailure(const plat::Value& failure);
    void imgLoadData();
    void imgSuccessful(const plat::Value& answer);
    void imgFailure(const plat::Value& failure);
    void LoadDatas();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    void LoginSuccessful(const plat::Value& answer) override;
    void PreservationClick(plat::ViewPtr sender) override;
    void backClick(plat::ViewPtr sender) override;
    void frontCoverCilck(plat::ViewPtr sender);
    void shanchuCilck(plat::ViewPtr sender);
    void shanchuTwoCilck(plat::ViewPtr sender);
    void addHigCilck(plat::ViewPtr sender);
    void tabShanChuCilck(plat::ViewPtr sender);
    void travelShanChuCilck(plat::ViewPtr sender);
    void dayCilck(plat::ViewPtr sender);
    void moneyCilck(plat::ViewPtr sender);
    void biaoqianNotif(const plat::Value& userInfo);
    void jingDianNotif(const plat::Value& userInfo);
    void moneyNotif(const plat::Value& userInfo);
    void biaoqianView();

    int numberOfItemsInSection(plat::CollectionView& cv, int section) override;
    plat::CollectionViewCellPtr cellForItemAtIndexPath(plat::CollectionView& cv, const plat::IndexPath& ip) override;
    void didSelectItemAtIndexPath(plat::CollectionView& cv, const plat::IndexPath& ip) override;
    void actionSheetClickedButtonAtIndex(plat::ActionSheet& sheet, int index) override;
    void alertViewClickedButtonAtIndex(plat::AlertView& alert, int index) override;
    int numberOfRowsInSection(plat::TableView& tv, int section) override;
    plat::TableViewCellPtr cellForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& ip) override;
    // Both parameters are unnamed, so the highlight and the notice table get the same fixed row
    // height.
    std::optional<double> heightForRowAtIndexPath(plat::TableView&, const plat::IndexPath&) override { return 40; }
    void didSelectRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& ip) override;

private:
    void submit();
    void restack();
    void rebuildRows(const std::shared_ptr<plat::TableView>& table, const std::vector<std::string>& items,
                     bool highlights);
    std::shared_ptr<plat::TableView> makeTable(const plat::ViewPtr& section, double top, bool highlights);
    void showSourceSheet();
    void cropped(const plat::ImagePtr& image);
    void showDay();
    size_t limitOf(const plat::TextField& tf) const override;
    // The start value -1 matches none of the three requests.
    int indexStatc = -1;  // 0 load, 1 upload, 2 save
    size_t uploadedNames_ = 0;
    std::shared_ptr<PhotoPickFlow> photoFlow_;
};

/*
 * Declares the guide centre's screens, each a controller of its own with its state in public
 * fields. Screens that talk to the service do so in steps: a load method sends the request, a
 * success or failure method takes the answer, and LoginSuccessful is the hook that runs after a
 * renewed login. What a screen is about, such as guideDic or freeID, is set by its creator before
 * the view loads. Rules that need no screen, such as mayChoosePolicy and pageOf, are static and
 * can be called alone.
 */
#pragma once
// The first guide centre: its menu, the services offered, the fixed
// cancellation policy, payout binding (Alipay and WeChat), free-travel lines
// with their list page and editor, the booked-days calendar and the photo set.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "screenkit/WebBridge.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/ImagePicker.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "screenkit/YTBaseViewController.h"

namespace earlier {

void registerGuideCentreScreens();

// Opens a screen of another area by class name when it is known to the
// driver's directory; false when it is not there (yet).
bool pushRegistered(plat::ViewController& from, const std::string& className, const plat::Value& inputs = {});

// The row tags count up from kTripRow, 700, to kPayRow, 705, in the order they are listed. A row
// inserted in the middle would shift the tags behind it.
class YTGuideViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTGuideViewController)
    enum : int64_t { kTripRow = 700, kScheduleRow, kProvideRow, kPolicyRow, kOrdersRow, kPayRow };
    std::shared_ptr<plat::ScrollView> scrollView;
    void viewDidLoad() override;
    void GuideCilck(plat::ViewPtr sender);
    // The gate of the policy row: "changes" without "B" means already chosen.
    static bool mayChoosePolicy(const plat::Value& user);
};

// keys() and states both have 14 entries and rows run from 0 to 13, so one row number serves both.
// Adding a service means changing both sizes and the row range together.
class YTGuideProvideViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTGuideProvideViewController)
    static constexpr int64_t kFirstSwitchTag = 300;
    static const std::array<const char*, 14>& keys();
    // The braces set the states to 0, so the array can be read before an answer has arrived.
    std::array<int64_t, 14> states{};
    bool isSucc = false;
    std::shared_ptr<plat::ScrollView> scrollView;
    void viewDidLoad() override;
    void ProvideCilck(plat::ViewPtr sender);
    void PreservationClick(plat::ViewPtr sender) override;
    void ProvideLoadDatas();
    void ProvideSuccessful(const plat::Value& answer);
    void ProvideFailure(const plat::Value& answer);
    void LoginSuccessful(const plat::Value& answer) override;
    plat::ButtonPtr switchButton(int row) const;  // row 0..13

private:
    void showSwitch(int row);
};

// Policy ids and pages both run from 1 to 3 but in opposite order, so code here has to keep track
// of which of the two a number is; pageOf converts between them.
class YTGuideUnsubscribeuideViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTGuideUnsubscribeuideViewController)
    static constexpr int64_t kAlertTag = 1122;
    // Starts on the middle one of three, which has the same number as an id and as a page.
    int dangciIndex = 2;
    bool isDi = false, isZhong = false, isGao = false, isDangci = false;
    std::shared_ptr<plat::ScrollView> scrollView;
    plat::ViewPtr tuiView;
    std::shared_ptr<plat::ImageView> dangciImgView;
    plat::LabelPtr neirongLab, yeshuLab;
    plat::ButtonPtr choiceBtn, leftBtn, rightBtn;

    // The rules text of a policy id ("1", "2", "3"); the page (1..3) of an id.
    static std::string rulesOf(int id);
    // Id 1 is page 3, id 2 is page 2 and id 3 is page 1. Applied twice it gives the id back, so it
    // also turns a page into an id. The range is not checked: 0 would give 4.
    static int pageOf(int id) { return 4 - id; }

    void viewDidLoad() override;
    void LeftCilck(plat::ViewPtr sender);
    void RightCilck(plat::ViewPtr sender);
    void ChoiceCilck(plat::ViewPtr sender);
    void alertViewClickedButtonAtIndex(plat::AlertView& alert, int index) override;
    void LoadData(const std::string& id);
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& answer);
    void LoginSuccessful(const plat::Value& answer) override;

private:
    void showPage();
    bool marked() const;
    plat::ViewPtr boxView_;
    plat::LabelPtr noteLab_;
    plat::ViewPtr checkRow_;
};

// Binding WeChat goes through several methods, each needing what the step before has obtained: a
// notification comes back from the request, a code is exchanged for an access token, and the
// openId is what gets sent on for the account.
class YTGuidePayViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTGuidePayViewController)
    enum : int64_t { kAlipayRow = 300, kWeiXinRow = 301 };
    plat::Value openIDDic;
    ~YTGuidePayViewController() override;
    void viewDidLoad() override;
    void manyCilck(plat::ViewPtr sender);
    void WeiXinNotif(const plat::Notification& n);
    void getAccessTokenWithCode(const std::string& code);
    void LoadDataswxopenid(const std::string& openId);
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& answer);
    void LoginSuccessful(const plat::Value& answer) override;
    // The access-token address, code and keys escaped.
    static std::string accessTokenAddress(const std::string& code);
    // Returns a reference to the member, not a copy, so it follows later changes and must not be
    // kept longer than the screen lives.
    const std::string& pendingState() const { return authState_; }

private:
    std::string authState_;  // the WeChat request under way, if any
};

// The bound Alipay account and the rules.
class YTGuideZhiFuBaoViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTGuideZhiFuBaoViewController)
    static const char* rulesText();
    plat::LabelPtr accountLab;
    plat::ButtonPtr replaceBtn;
    void viewDidLoad() override;
    void ReplaceCilck(plat::ViewPtr sender);
};

// The entry of a new Alipay account, twice.
class YTGuideZhiFuBaoTwoViewController : public YTBaseViewController, public plat::TextFieldDelegate {
public:
    PLAT_CLASS_NAME(YTGuideZhiFuBaoTwoViewController)
    std::shared_ptr<plat::ScrollView> scrollView;
    plat::TextFieldPtr zhifubaotxt, zfbtxt;
    plat::ButtonPtr confirmBtn;
    ~YTGuideZhiFuBaoTwoViewController() override;
    void viewDidLoad() override;
    void touchesBegan(plat::Point p) override;
    bool textFieldShouldBeginEditing(plat::TextField& tf) override;
    bool textFieldShouldReturn(plat::TextField& tf) override;
    void ConfirmCilck(plat::ViewPtr sender);
    void LoadDatas();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& answer);
    void LoginSuccessful(const plat::Value& answer) override;
    void hideKeyboard();
};

// The page lists the lines and works together with the editor. Its kSavedNotification has the same
// text as the constant of that name in YTFree_IncreaseViewController; the two must stay equal, or
// a notification sent under one would not reach an observer of the other.
class YTFreeManagementViewController : public YTPageScreenViewController {
public:
    PLAT_CLASS_NAME(YTFreeManagementViewController)
    static constexpr const char* kSavedNotification = "YTFree_IncreaseViewController";
    YTFreeManagementViewController();
    ~YTFreeManagementViewController() override;
    // "/arealine/guide/all/list?guide_uid=<uid, percent-encoded>".
    static std::string pagePath();
    void viewDidLoad() override;
    void PreservationClick(plat::ViewPtr sender) override;
    void sendDataFromClient(const std::string& argument) override;
    void IncreaseNotif();

private:
    // An empty freeID stands for a new line, as isEditing in the editor shows.
    void openEditor(const std::string& freeID);
};

// Edits one free-travel line, new or existing, and is itself the data source and delegate for its
// table and the delegate for its text inputs. The callbacks therefore get the field or text view
// they concern as an argument and have to tell the inputs apart by it.
class YTFree_IncreaseViewController : public YTBaseViewController,
                                      public plat::TableViewDataSource,
                                      public plat::TableViewDelegate,
                                      public plat::TextFieldDelegate,
                                      public plat::TextViewDelegate {
public:
    PLAT_CLASS_NAME(YTFree_IncreaseViewController)
    static constexpr const char* kSavedNotification = "YTFree_IncreaseViewController";
    // These are size_t so that they compare with the size() of strings and vectors without mixing
    // signed and unsigned values.
    static constexpr size_t kTitleLimit = 15, kSummaryLimit = 500, kItemLimit = 70, kItemsPerDay = 10;
    static constexpr int kMaxDays = 10;
    // The leave question and the save question arrive in the same alertViewClickedButtonAtIndex,
    // so the alerts need tags of their own.
    enum : int64_t { kAddDayTag = 400, kRemoveDayTag = 401, kLeaveAlertTag = 2000, kSaveAlertTag = 2001 };

    std::string freeID;
    // A list of lists of strings, so an entry is reached by two indexes, the outer one first.
    std::vector<std::vector<std::string>> dataArray;
    plat::Value dataDic;
    // Being optional, it can tell a price that has not been set from one that is an empty string.
    std::optional<std::string> moneyStr;
    int indexDay = 1;
    double CellHT = 0;
    int indexStatc = 0;
    // An existing line is saved only once its detail has loaded.
    bool detailLoaded = false;

    plat::TextFieldPtr ZYXtitleTxt;
    std::shared_ptr<plat::TextView> jieShaoTxtView;
    plat::LabelPtr jieShaoLab, tianshuLab, moneyTishiLab;
    std::shared_ptr<plat::TableView> tableView;
    plat::ButtonPtr addDayBtn, removeDayBtn, priceBtn;

    ~YTFree_IncreaseViewController() override;
    void viewDidLoad() override;
    // Tells whether an existing line is open, not whether the user is typing. It depends on freeID
    // alone, so freeID must be set before the view loads.
    bool isEditing() const { return !freeID.empty(); }
    // Unsaved input is left only through the question of the back button.
    bool enablePanBack(plat::NavigationController&) override { return false; }
    void PreservationClick(plat::ViewPtr sender) override;
    void backClick(plat::ViewPtr sender) override;
    void alertViewClickedButtonAtIndex(plat::AlertView& alert, int index) override;
    void moneyCilck(plat::ViewPtr sender);
    void moneyNotif(const plat::Value& userInfo);
    void dayCilck(plat::ViewPtr sender);
    void addDeleteCilck(plat::ViewPtr sender);
    void changTxtCilkc(plat::ViewPtr sender);
    void touchesBegan(plat::Point p) override;
    void bianJiLoadDatas();
    void bianJiSuccessful(const plat::Value& answer);
    void bianJiFailure(const plat::Value& answer);
    void LoadData();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& answer);
    void LoginSuccessful(const plat::Value& answer) override;
    void keyboardWillChangeFrame(const plat::Value& info);
    void hideKeyboard();
    // The first failed check's message, or "" when the line may be saved.
    std::string firstFailedCheck() const;
    // Const like firstFailedCheck: collecting the values leaves the entered data as it is.
    plat::Value saveArguments() const;

    // table
    int numberOfSectionsInTableView(plat::TableView& tv) override;
    int numberOfRowsInSection(plat::TableView& tv, int section) override;
    plat::TableViewCellPtr cellForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& ip) override;
    std::optional<double> heightForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& ip) override;
    std::optional<double> heightForHeaderInSection(plat::TableView& tv, int section) override;
    plat::ViewPtr viewForHeaderInSection(plat::TableView& tv, int section) override;
    // text
    bool textFieldShouldChangeCharactersInRange(plat::TextField& tf, plat::Range range,
                                                const std::string& replacement) override;
    bool textFieldShouldBeginEditing(plat::TextField& tf) override;
    bool textFieldShouldReturn(plat::TextField& tf) override;
    bool textViewShouldBeginEditing(plat::TextView& tv) override;
    void textViewDidChange(plat::TextView& tv) override;
    void textViewDidChangeSelection(plat::TextView& tv) override;
    bool textViewShouldChangeTextInRange(plat::TextView& tv, plat::Range range, const std::string& text) override;

private:
    void showDayCount();
    void fitToKeyboard();
    // The text view callbacks also receive views that are no item, jieShaoTxtView being a text
    // view as well, so the result may be empty and has to be checked.
    std::optional<plat::IndexPath> itemOf(const plat::TextView& tv) const;
    // Kept between calls because fitToKeyboard takes no argument; 0 at the start means no
    // keyboard.
    double keyboardHeight_ = 0;
};

// Shows a guide's booked days month by month. guideDic must hold the uid before the view loads, as
// viewDidLoad builds the header and sends the request at once. The grid itself is drawn by
// initContentonth after a successful answer, and again from the same days when the month changes.
class YTScheduleViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTScheduleViewController)
    static constexpr int64_t kFirstCellTag = 601;
    plat::Value guideDic;
    // Filled from user_date in the answer and handed to the cell calculation unchanged.
    std::vector<std::string> dataArray;  // "yyyy-MM-dd"
    // The three start out equal. Paging moves the first two by whole months, while recordMonth
    // stays at the day the page was opened.
    plat::Date currentShowDate = 0, currentMonth = 0, recordMonth = 0;
    int firstWeekDay = 0, allDayEveryMonth = 0;
    // Decides what paging does: true redraws from dataArray, false sends the request again. It
    // also keeps a later failure from putting the placeholder over a grid.
    bool loaded = false;
    // Must keep seven entries with Sunday first: viewDidLoad reads indexes 0 to 6 and colours the
    // first and the last as weekend.
    std::vector<std::string> weekArray{"日", "一", "二", "三", "四", "五", "六"};
    // contentView is null until the first grid and is replaced at each redraw, so pointers to it
    // go stale. topViewOne and footerView hold image views, and viewDidLoad casts them statically
    // on that ground.
    plat::ViewPtr calendarView, topViewOne, topViewTwo, contentView, footerView;
    plat::LabelPtr monthLabel;
    plat::ButtonPtr lastBtn, nextBtn;

    void viewDidLoad() override;
    void LoadData();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& answer);
    void initContentonth();
    // The sender is not used, so the method can also be called without a tap.
    void lastMonth(plat::ViewPtr sender = nullptr);
    void nextMonth(plat::ViewPtr sender = nullptr);
    plat::ButtonPtr dayButton(int64_t tag) const;
};

// Collects changes to the photo set and sends them together. Stored and new pictures form one
// sequence in the strip, stored ones first; additions and deletions stay on the page until the
// upload, so leaving before that changes nothing at the service.
class YTGuideWonderfulViewController : public YTBaseViewController, public plat::ImagePickerControllerDelegate {
public:
    PLAT_CLASS_NAME(YTGuideWonderfulViewController)
    static constexpr size_t kMaxPictures = 12;
    // The stored pictures' records; "img" is read for the thumbnail and "id" for a deletion.
    std::vector<plat::Value> dataArray;
    std::vector<plat::ImagePtr> imgArray;
    // Ids of stored pictures already taken off the page and waiting to be sent. New pictures have
    // no id and do not appear here.
    std::vector<std::string> deleteArray;
    // The request a renewed login has to repeat: 0 the load, 1 the upload, 2 none, as the upload
    // is done.
    int logIndex = 0;
    // ScrollImgView replaces both views and the two buttons at each redraw, so they must be read
    // from these fields again afterwards.
    std::shared_ptr<plat::ScrollView> toalScrollView, scrollView;
    plat::ButtonPtr addBtn, uploadBtn;
    void viewDidLoad() override;
    void LoadData();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& answer);
    void ScrollImgView();
    void SeeCilck(plat::ViewPtr sender);
    void DeleteCilck(plat::ViewPtr sender);
    void PhotoCilck(plat::ViewPtr sender);
    void ShangChuanCilck(plat::ViewPtr sender);
    // Kept apart from ShangChuanCilck so that LoginSuccessful can repeat the upload without a tap.
    void AddImgLoadData();
    void AddImgSuccessful(const plat::Value& answer);
    void AddImgFailure(const plat::Value& answer);
    void LoginSuccessful(const plat::Value& answer) override;
    void imagePickerDidFinishPicking(plat::ImagePickerController& picker, const plat::PickedMedia& media) override;
    void imagePickerDidCancel(plat::ImagePickerController& picker) override;
};

class YTLiangdianViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTLiangdianViewController)
    void viewDidLoad() override;
};

}  // namespace earlier

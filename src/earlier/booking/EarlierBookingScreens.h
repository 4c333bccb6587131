/*
 * Declares the view controllers of the booking flow and the free helpers they share. Input arrives
 * through public fields, which the registration code sets right after construction, before the
 * screen is handed out. Server answers come back through handler methods that take a Value, while
 * choices made on another page arrive as notifications. Several fields use null or an empty
 * optional to mean "not answered yet", which is kept distinct from an empty list or a zero sum, so
 * code reading them has to test for that first.
 */
#pragma once
// The first-generation finding, booking and payment screens: the native guide
// profile and its pages, the native city page, the service booking with its
// services page, calendar, contact form, notice and payment panel, the first
// featured-line form and the quick travel-demand form. No code path opens
// them; the driver's "open" does.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PullRefresh.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WebView.h"
#include "discover/GuidePageSupport.h"
#include "screenkit/YTBaseViewController.h"

namespace earlier {

// A declaration is enough here because the payment screen holds the panel through a shared_ptr,
// which accepts an incomplete type. Code that calls into the panel needs its full definition.
class PaymentPanel;

// The hook through which a first-generation screen opens a screen of another
// area: made through the screen directory when that area has registered it,
// else nothing is opened (and the call is logged).
plat::ViewControllerPtr makeRegisteredScreen(const std::string& className, const plat::Value& inputs);

// The favourite list "user_collect" after adding or removing one guide: whole
// entries only, never a duplicate.
std::string favouritesAfter(const std::string& list, const std::string& uid, bool add);

// Price of a walking or car page: days x the table entry for the travellers
// (the sixth entry beyond six), in cents; nullopt when the table lacks it.
std::optional<int64_t> servicePriceCents(const plat::Value& table, int travellers, int days);

// The contact record of the signed-in account, kept in an owner-only file that
// goes at sign-out; null when there is none.
plat::Value storedContact();
// Writes the whole record, so fields left out of contact are gone afterwards. storedContact
// accepts only objects, so storing any other kind of value reads back as null.
void storeContact(const plat::Value& contact);

}  // namespace earlier

// ---- native guide profile ----

class YTFigureDetailsViewController : public YTBaseViewController, public plat::ScrollViewDelegate, public discover::ShareOutcome {
public:
    // registerBookingScreens repeats this class name as a string, so a rename has to change both
    // places.
    PLAT_CLASS_NAME(YTFigureDetailsViewController)
    ~YTFigureDetailsViewController() override;

    // Required input: the screen is not created unless this is an object. The empty default only
    // matters when the class is constructed directly.
    plat::Value guideDic = plat::Value::object();
    plat::Value cityDic;  // null until a city answer is applied
    // These two start as null, unlike guideDic, so test them before relying on their contents.
    plat::Value gurebasicDic;
    plat::Value servicesDic;
    // Both lists start as empty arrays rather than null, so they can be counted before any answer
    // has come.
    plat::Value commentArray = plat::Value::array();
    plat::Value marvellousArray = plat::Value::array();
    // Kept as text, so convert it before comparing or adding: as strings, "9" sorts after "10".
    std::string comNumStr = "0";
    double jingcaiWt = 0, jingcaiHt = 0;
    int yidong = 1;
    std::shared_ptr<plat::Timer> animationTimer;

    plat::ViewPtr navView, photoView, basicView, introductionView, moreView, youkeView, shoucangView, jingcaiView,
        tigongView, huzhaoView, reserveView, passportView;
    std::shared_ptr<plat::ScrollView> hidescrollView, bgimgscrollView, scrollView, jingScrollView;
    plat::ImageViewPtr yidongImgView, photoImgView;
    plat::LabelPtr nameLab, introductionLab, jingcaiLab;

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    void LoadData();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    void FeiSuccessful(const plat::Value& answer);
    void FeiFailure(const plat::Value& failure);
    void CommentView(const plat::Value& comment);
    void MarvellousView();
    void ProvideView();
    void animationTimerDidFired();
    // The screen holds four scroll views and the call passes in the one that moved, so code here
    // has to look at sv before acting on an offset.
    void scrollViewDidScroll(plat::ScrollView& sv) override;
    void touchesBegan(plat::Point p) override;

    // actions
    void FeiYongCilck();
    void moreCilck();
    void fenxiangCilck();
    void PingLunCilck();
    void ShouCangCilck(const plat::ViewPtr& sender);
    void JingCaiCilck(const plat::ViewPtr& sender);
    void HuZhaoCilck(const plat::ViewPtr& sender);
    void chatCilck();
    void reserveCilck();
    void XiHuanFeiSuccessful(const plat::Value& answer);
    void XiHuanFeiFailure(const plat::Value& failure);
    void collectionSuccessful(const plat::Value& answer);
    void collectionFailure(const plat::Value& failure);
    void shareFinished(bool ok) override;

    // The rows of the services section: (icon, text).
    static std::vector<std::pair<std::string, std::string>> serviceRows(const plat::Value& services,
                                                                        const plat::Value& city);

private:
    void relayout();
    // One request path serves both like and favourite: tag says which of the two, and add whether
    // it is being set or withdrawn.
    void sendLikeOrFavourite(int tag, bool add);
    // The class keeps no button pointers, so a button is found again by its tag; the tags given
    // when the bar is built must match those asked for here.
    plat::ButtonPtr actionButton(int tag) const;
};

// Shows a web page for one guide. pageAddress is static and takes the uid as an argument, so the
// address can be worked out without creating the screen. Registration copies the uid without
// checking it.
class YTApplyViewController : public YTBaseViewController, public plat::WebViewDelegate {
public:
    PLAT_CLASS_NAME(YTApplyViewController)
    std::string guideUidStr;
    plat::WebViewPtr webView;
    void viewDidLoad() override;
    void backClick(plat::ViewPtr sender) override;
    static std::string pageAddress(const std::string& uid);
};

// Turns one guide record into a fixed list of titles and values. rows is static and sees only the
// record passed in, so the texts do not depend on how far the view has loaded.
class YTFigure_DetailedViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTFigure_DetailedViewController)
    plat::Value gurebasicDic = plat::Value::object();
    void viewDidLoad() override;
    // The eight rows (title, value).
    static std::vector<std::pair<std::string, std::string>> rows(const plat::Value& guide);
};

class YTVisitorsCommentViewController : public YTBaseViewController,
                                        public plat::TableViewDataSource,
                                        public plat::TableViewDelegate,
                                        public plat::RefreshHeaderDelegate,
                                        public plat::LoadMoreFooterDelegate {
public:
    PLAT_CLASS_NAME(YTVisitorsCommentViewController)
    std::string uidStr;
    // The last page that has arrived, while requested_ is the one being fetched. With pageNo at 2,
    // loading more asks for 3; if that fails pageNo is still 2, so the next try asks for 3 again
    // and no page is skipped.
    int pageNo = 1;
    plat::Value dateArray = plat::Value::array();
    plat::TableViewPtr tableView;
    std::shared_ptr<plat::RefreshHeaderView> header;
    std::shared_ptr<plat::LoadMoreFooterView> footer;
    plat::ViewPtr emptyView;

    void viewDidLoad() override;
    void LoadData();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    void refreshViewDidLoading(plat::RefreshHeaderView& h) override;
    void loadMoreViewDidLoading(plat::LoadMoreFooterView& f) override;
    void CanKanCilck(const plat::ViewPtr& sender);
    void scrollViewDidScroll(plat::ScrollView& sv) override;
    void scrollViewDidEndDragging(plat::ScrollView& sv, bool decelerate) override;

    int numberOfRowsInSection(plat::TableView& tv, int section) override;
    plat::TableViewCellPtr cellForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& ip) override;
    std::optional<double> heightForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& ip) override;
    void didSelectRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& ip) override;

private:
    // The page a request in flight asks for; the page number moves on only
    // when its answer arrives.
    int requested_ = 1;
    // Gives back the cell and, through height, the space it needs. Taking both from one layout
    // keeps the row height from drifting away from the contents when the cell changes.
    plat::TableViewCellPtr buildRow(int row, double* height);
};

// The city record is optional: registration leaves CityPriceDic null unless the input is an
// object, so priceTexts can be handed a null city and its placeholders then fill the page.
class YTPriceDescriptionViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTPriceDescriptionViewController)
    plat::Value CityPriceDic;
    std::string InterfaceStr;
    std::shared_ptr<plat::ScrollView> scrollView;
    plat::LabelPtr detailedLab;
    void viewDidLoad() override;
    // The four price texts; a placeholder where the city does not say.
    static std::vector<std::string> priceTexts(const plat::Value& city);
};

// ---- native city page ----

class YTDetailedViewController : public YTBaseViewController,
                                 public plat::TableViewDataSource,
                                 public plat::TableViewDelegate {
public:
    PLAT_CLASS_NAME(YTDetailedViewController)
    ~YTDetailedViewController() override;

    // Required input, the city record. The two arrays below start empty, so the sections drawn
    // from them can be counted before the recommendations arrive.
    plat::Value dataDic = plat::Value::object();
    plat::Value groomsArray = plat::Value::array();
    plat::Value guidesArray = plat::Value::array();
    double tuijianHt = 0, xiaojiuWt = 0, xiaojiuHt = 0;
    bool isMoer = true;
    int yidong = 1;
    int imageviewAngle = 0;
    std::shared_ptr<plat::Timer> animationTimer;

    std::shared_ptr<plat::ScrollView> hidescrollView, bgimgscrollView, scrollView, localscrollView,
        recommendscrollView, mScrollView;
    plat::ViewPtr photoView, navView, localView, introductionView, moreView, recommendView, tuijianView, weatherView;
    plat::ImageViewPtr yidongImgView, weatherImgView, shuaxinImgView;
    plat::LabelPtr cityLab, introductionLab, yeshulabel, weatherLab;
    plat::ButtonPtr weatherBtn;
    plat::TableViewPtr tabView;
    plat::Value weatherArray = plat::Value::array();
    plat::Value weatherDic;
    // The footer height is read from this flag and not from weatherArray. Set it before reloading
    // the table, or the footer keeps its height of 0 until the next reload.
    bool hasWeather = false;

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    void recommedLoadData();
    void RecommdeSuccessful(const plat::Value& answer);
    void RecommdeFailure(const plat::Value& failure);
    void RecommendContent();
    void LocalContent();
    void moreCilck(const plat::ViewPtr& sender);
    void recommedCilck(const plat::ViewPtr& sender);
    plat::ViewPtr getImgBgView(int index);
    void localCilck(const plat::ViewPtr& sender);
    void NomeyCilck();
    void PanDuanScrollView();
    void animationTimerDidFired();
    // Six scroll views are held here, so sv has to be compared with the fields before its offset
    // is used.
    void scrollViewDidScroll(plat::ScrollView& sv) override;
    void scrollViewDidEndDecelerating(plat::ScrollView& sv) override;
    void touchesBegan(plat::Point p) override;

    // weather
    void request(const std::string& address);
    // Receives the raw body text, not a parsed Value as RecommdeSuccessful does, so parsing and
    // the handling of a malformed body belong here.
    void weatherAnswered(const std::string& body);
    void WeatherCilck();
    void ShuaXinCilck();
    void startAnimation();
    // Depends only on the city record passed in; the resulting text is what request takes.
    static std::string weatherAddress(const plat::Value& city);
    // tabView is the only table on this screen, so the table methods need not tell tables apart by
    // tv.
    int numberOfRowsInSection(plat::TableView& tv, int section) override;
    plat::TableViewCellPtr cellForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& ip) override;
    std::optional<double> heightForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& ip) override;
    // No "last updated" line while nothing has come.
    std::optional<double> heightForFooterInSection(plat::TableView& tv, int section) override {
        return hasWeather ? 30 : 0;
    }
    plat::ViewPtr viewForFooterInSection(plat::TableView& tv, int section) override;

private:
    plat::Value cachedAnswer() const;
};

class YTDestinationViewController : public YTBaseViewController,
                                    public plat::TableViewDataSource,
                                    public plat::TableViewDelegate {
public:
    // kAnswer is not the class name, as it lacks the YT prefix. Code that matches on it should use
    // the constant instead of deriving it from the class.
    PLAT_CLASS_NAME(YTDestinationViewController)
    static constexpr const char* kAnswer = "DestinationViewController";
    // Optional input: anything but an array is ignored at registration, and the list then starts
    // out empty.
    plat::Value dateArray = plat::Value::array();
    plat::TableViewPtr tableView;
    void viewDidLoad() override;
    int numberOfRowsInSection(plat::TableView& tv, int section) override;
    plat::TableViewCellPtr cellForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& ip) override;
    std::optional<double> heightForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& ip) override;
    void didSelectRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& ip) override;
};

// ---- service booking ----

class YTSelectPaymentViewController : public YTBaseViewController,
                                      public plat::TableViewDataSource,
                                      public plat::TableViewDelegate {
public:
    PLAT_CLASS_NAME(YTSelectPaymentViewController)
    static constexpr int64_t kAlertPaid = 556, kAlertUnpaid = 557;
    // Declared here and defined out of line, so the destructor's body can use the full
    // PaymentPanel type without this header including it.
    ~YTSelectPaymentViewController() override;

    // Both records are required at registration, guideDic being checked first, so when both are
    // missing the error names guideDic.
    plat::Value guideDic = plat::Value::object();
    plat::Value cityDic = plat::Value::object();
    plat::Value fuWuAry = plat::Value::array();
    plat::Value tubuDic, daicheDic, jiejiDic;  // null until answered
    plat::Value totalDic = plat::Value::object();
    // An empty optional is not a price of zero: code that shows the total or orders with it has to
    // check for a value first, or an unanswered page would look free.
    std::optional<int64_t> totalCents;  // none until the services page answers
    plat::Value lianxiDic, CouponDic, orderDic, weixinorderDic;

    // Payment panel state: 1 order creation (and panel hidden), 2 WeChat
    // preparation (and panel shown), 3 result query, 4 Alipay preparation.
    int paymentstats = 1;
    int daojishi = 10;
    std::shared_ptr<plat::ScrollView> entireScrollView, paymentScrollView;
    plat::TableViewPtr tableView;
    plat::LabelPtr nomeyLab, nomeyLab3, shijianLab;
    plat::ViewPtr paymentSuccView, passportView;
    // The payment sequence it shares with the first-generation order details.
    std::shared_ptr<earlier::PaymentPanel> panel;

    void viewDidLoad() override;
    // Refusing the pan gesture means a swipe cannot leave the screen without running backClick.
    // The services page and the calendar do the same.
    bool enablePanBack(plat::NavigationController&) override { return false; }
    void LoadDatas();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    // The services page's result comes back as a notification, not as a return value, so the total
    // stays unset until this has run.
    void ServiceNotif(const plat::Notification& n);
    void ContactInformationNotif(const plat::Notification& n);
    void PaymentCilck(const plat::ViewPtr& sender);
    void ZhiFuBaoLoadDatas();
    void WeiXinLoadDatas();
    void PaymentSuccess();
    void paySuccLoadData();
    void LoginSuccessful(const plat::Value& answer) override;
    void backClick(plat::ViewPtr sender) override;
    // One handler serves the alerts of the screen. kAlertPaid and kAlertUnpaid tell them apart, so
    // another alert needs a tag of its own.
    void alertViewClickedButtonAtIndex(plat::AlertView& alert, int index) override;
    // The passport-review notice of the signed-in account; a touch closes it.
    void AuditPassport();
    void touchesBegan(plat::Point p) override;

    int numberOfRowsInSection(plat::TableView& tv, int section) override;
    plat::TableViewCellPtr cellForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& ip) override;
    // The height is the same whatever the row holds, so cell contents have to fit into 70 points.
    std::optional<double> heightForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& ip) override { return 70; }
    void didSelectRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& ip) override;
    plat::ViewPtr tableHeader(double width);
    plat::ViewPtr tableFooter(double width);

    // The rows for a guide's switches.
    static plat::Value rowsFor(const plat::Value& guide);
    // The arguments of "/order/add".
    plat::Value orderRequest() const;

private:
    void buildPanel();
    // Can be reached before any service is chosen, so it has to allow for an empty totalCents.
    void showTotal();
};

class YTServiceViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTServiceViewController)
    static constexpr const char* kAnswer = "ServiceViewController";
    ~YTServiceViewController() override;

    int serviceIndex = 0;
    // Registration demands at least two rows, a service and the contact row. The last row is
    // therefore not a service, and paging through services has to stop before it.
    plat::Value fuwuArray = plat::Value::array();
    plat::Value guideDic = plat::Value::object();
    plat::Value cityDic = plat::Value::object();
    plat::Value totalDic = plat::Value::object();
    plat::Value tigongAray = plat::Value::array();
    plat::Value tprunAry = plat::Value::array(), tpcarAry = plat::Value::array();
    // Each kind of service has its own traveller count, so changing one leaves the others alone.
    // They start at 1 because servicePriceCents gives no price for fewer than one traveller.
    int renshuNumber = 1, renshuNumber1 = 1, renshuNumber2 = 1;
    // Plain integers cannot hold "no price", so an empty result from servicePriceCents has to be
    // dealt with before anything is stored here; 0 is also the starting value.
    int64_t tubumoney = 0, daichemoney = 0, jiejimoney = 0;  // cents
    bool iswalk = true;
    // One date list per kind. Unset and set-but-empty are different states, so test the optional
    // before looking at its size.
    std::optional<std::vector<std::string>> dateArray, dateArray1, dateArray2;

    std::shared_ptr<plat::ScrollView> scrollView, imgScrollView;
    plat::ButtonPtr leftBtn, rightBtn, determineBtn, walkBtn, carBtn;
    plat::ViewPtr bgView, pickView, nomeyView;
    plat::LabelPtr dateLab, renLab, renshuLab, nomeyLab3, walkLab, carLab;
    plat::ImageViewPtr walkImgView, carImgView;

    void viewDidLoad() override;
    bool enablePanBack(plat::NavigationController&) override { return false; }
    void LeftCilck();
    void RightCilck();
    void dateCilck();
    void JianCilck();
    void JiaCilck();
    void PickCilck(const plat::ViewPtr& sender);
    void DetermineCilck();
    void CalendarNotif(const plat::Notification& n);
    void backClick(plat::ViewPtr sender) override;
    void alertViewClickedButtonAtIndex(plat::AlertView& alert, int index) override;

    // The kind of the page shown: "pay2_iocn1", "pay2_iocn2" or "pay2_iocn3".
    std::string currentKind() const;

private:
    void showPage(bool recomputeTransfer);
    void recompute();
    // Takes a definite amount, so the caller must already have handled the case where no price
    // could be found.
    void showPrice(int64_t cents);
    void relayout();
    void paintPicker();
    // Returns a reference to the screen's own list, so assigning through it changes the stored
    // dates. Keep it as a reference: a copy made with plain auto would lose the change.
    std::optional<std::vector<std::string>>& datesOfKind(const std::string& kind);
};

class YTCalendarViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTCalendarViewController)
    static constexpr const char* kAnswer = "CalendarViewController";
    // Marks the retry alert, so that alertViewClickedButtonAtIndex can tell its buttons from those
    // of another alert.
    static constexpr int64_t kRetryTag = 4242;

    plat::Value guideDic = plat::Value::object();
    plat::Value tubuArray = plat::Value::array(), daicheArray = plat::Value::array(),
                jiejiArray = plat::Value::array();
    // Has no array default, so it stays null when the input is missing, whereas the three arrays
    // above are then empty.
    plat::Value tigongAray;
    int serviceIndex = 0;

    // One letter away from dataArray below, and both hold strings. This list always exists, though
    // it may be empty, while dataArray may be unset.
    std::vector<std::string> dateArray;
    // Unset means the answer has not come; an empty list means it came and no day is busy.
    // Treating the first as the second would offer days that are already taken.
    std::optional<std::vector<std::string>> dataArray;  // busy days once loaded
    // Tells a failed load from one still under way, since dataArray is unset in both cases.
    bool loadFailed = false;
    int tubuIndex = 0;
    // The month on view is kept apart from today's date, so paging does not disturb the comparison
    // with today. Year and month belong together: going back from January lands in December of the
    // year before.
    int shownYear = 0, shownMonth = 0, todayYear = 0, todayMonth = 0, todayDay = 0;
    // Both depend on the month on view and must be worked out again whenever it changes, before
    // the day cells are laid out. The starting value of 30 fits only four months of the year.
    int firstWeekDay = 1, allDayEveryMonth = 30;
    plat::LabelPtr startLab, endLab, monthLabel;
    plat::ViewPtr calendarView, contentView, failedView;
    std::shared_ptr<plat::ScrollView> scrollView;

    void viewDidLoad() override;
    bool enablePanBack(plat::NavigationController&) override { return false; }
    void LoadData();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    void LoginSuccessful(const plat::Value& answer) override;
    void initContentonth();
    void BtnCilck(const plat::ViewPtr& sender);
    void lastMonth();
    void nextMonth();
    void PreservationClick(plat::ViewPtr sender) override;
    void backClick(plat::ViewPtr sender) override;
    void alertViewClickedButtonAtIndex(plat::AlertView& alert, int index) override;

    // Day buttons are not kept in a field, so this is the way back to one from its number; the
    // numbering must match the one used when the month is built.
    plat::ButtonPtr cell(int n) const;

private:
    void showSummary();
    void showFailed();
};

// Takes no inputs, as its registration fills nothing in. The record to start from is the signed-in
// account's, which storedContact returns, or null if there is none.
class YTContactInformationViewController : public YTBaseViewController,
                                           public plat::TextFieldDelegate,
                                           public plat::TextViewDelegate {
public:
    PLAT_CLASS_NAME(YTContactInformationViewController)
    static constexpr const char* kAnswer = "ContactInformationViewController";
    int textIndex = 0;
    std::shared_ptr<plat::ScrollView> scrollView;
    plat::LabelPtr nameLab, phoneLab, PlaceholderLab;
    plat::TextFieldPtr passportTxt, phoneTxt, weixinTxt, emailTxt;
    plat::TextViewPtr consultTxt;
    plat::ButtonPtr fasongBtn;

    void viewDidLoad() override;
    void FaSongCilck();
    // Covers the single-line fields only. consultTxt is a TextView with its own delegate, so a
    // change to the editing behaviour has to be made in both sets of methods.
    bool textFieldShouldBeginEditing(plat::TextField& tf) override;
    bool textFieldShouldReturn(plat::TextField& tf) override;
    bool textViewShouldBeginEditing(plat::TextView& tv) override;
    void textViewDidChangeSelection(plat::TextView& tv) override;
    // Asked before the edit is applied, and false refuses it. A length limit has to take off the
    // replaced range: 10 characters with 3 replaced by 5 make 12, not 15.
    bool textViewShouldChangeTextInRange(plat::TextView& tv, plat::Range range, const std::string& text) override;

    // Static and free of screen state, so an address can be checked without building the form.
    static bool emailAccepted(const std::string& email);
};

class YTBeforeBookingViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTBeforeBookingViewController)
    plat::Value guideDic = plat::Value::object();
    // Optional, unlike guideDic: without a city record the screen still opens and this remains an
    // empty object.
    plat::Value cityDic = plat::Value::object();
    std::shared_ptr<plat::ScrollView> scrollView;
    plat::ViewPtr tuidingView;
    void viewDidLoad() override;
    void TuiDingCilck();
    void TongYiCilck();
    void ShenMingCilck();
    void touchesBegan(plat::Point p) override;
    // Badge image and text of a fixed policy; empty for a custom one.
    static std::pair<std::string, std::string> policy(int64_t id);
};

// Needs no inputs and keeps no state of its own, so whatever it shows is put together in
// viewDidLoad.
class YTPayFailureViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTPayFailureViewController)
    void viewDidLoad() override;
};

// ---- featured line and demand ----

class YTChoiceReserveViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTChoiceReserveViewController)
    ~YTChoiceReserveViewController() override;
    // Optional at registration: the screen opens even without it, so an empty object has to be
    // expected when the details are requested.
    plat::Value dataDic = plat::Value::object();
    plat::Value detailDic;
    // serviceAry and serviceArray are separate lists of the same type. Swapping them by mistake
    // still compiles, so check the spelling when editing.
    plat::Value serviceAry = plat::Value::array();
    plat::Value serviceArray = plat::Value::array();
    plat::Value dateArray = plat::Value::array();
    plat::Value detailPriceArray = plat::Value::array();
    // Both start as null, meaning nothing has been chosen; a choice arrives later through
    // insuranceNotif or CouponNotif.
    plat::Value insuranceDic, CouponDic;
    int renshu_index = 1;
    int mixPersonNum = 1;
    // Holds the sum in cents and cannot express a missing price. That case is reported by the
    // result of sumMoney, so check it before using this value.
    int64_t sumCents = 0;
    int ticketNum = 0;
    std::string stactStr = "0";
    // False until the form has been laid out. The labels and views below are empty pointers up to
    // then, so code that updates them has to wait for it.
    bool built = false;

    std::shared_ptr<plat::ScrollView> scrollView;
    plat::LabelPtr renshuLab, dateLab, insuranecLab, keyongLab, couPonLab, moneyLab;
    plat::ViewPtr InsuranceView, jiageView, servicesView;
    plat::ButtonPtr couponBtn;

    void viewDidLoad() override;
    void LoadData();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    // Ordering has its own pair of answer handlers, so a failed order is not mistaken for a failed
    // load of the details.
    void orderLoadData();
    void orderSuccessful(const plat::Value& answer);
    void orderFailure(const plat::Value& failure);
    void LoginSuccessful(const plat::Value& answer) override;
    void lessCilck();
    void addCilck();
    void serviceCilck(const plat::ViewPtr& sender);
    void dateCilck();
    void insuranceCilk();
    void couponCilk();
    void dateNotif(const plat::Notification& n);
    void insuranceNotif(const plat::Notification& n);
    void CouponNotif(const plat::Notification& n);
    // False (and "数据异常", closing) when a chosen service lacks a price.
    bool sumMoney();

private:
    void choiceReserveView();
    bool rebuildServiceRows();
    void restack();
    void dropCoupon();
    void dataFault();
    void showTotal();
};

class YTDemandViewController : public YTBaseViewController, public plat::TextViewDelegate {
public:
    PLAT_CLASS_NAME(YTDemandViewController)
    static constexpr int64_t kDoneAlert = 454;
    ~YTDemandViewController() override;
    plat::Value dateArray = plat::Value::array();
    // The form starts with one adult and no children, so it is valid for a single traveller
    // without any tap.
    int adultNumber = 1, childrenNumber = 0;
    // One date picker serves both ends of the trip, and this flag remembers which end is being
    // set. It has to be right before the picker is confirmed, or the day lands in the wrong field.
    bool startEndDate = true;
    // Empty until the user has picked something, so a check for missing entries can test for empty
    // text.
    std::string statrStr, endStr, area_id;
    std::shared_ptr<plat::ScrollView> scrollView;
    plat::LabelPtr startLab, endLab, adultNumberLab, childrenNumberLab, destinationLab, PlaceholderLab;
    plat::TextViewPtr txtView;
    plat::ViewPtr bgPickerView;
    std::shared_ptr<plat::DatePicker> datePicker;

    void viewDidLoad() override;
    void DateCiclk(const plat::ViewPtr& sender);
    void CanDeterPickerCilck(const plat::ViewPtr& sender);
    void AddReductionCilck(const plat::ViewPtr& sender);
    void DestinationCilck();
    void DestinationNotif(const plat::Notification& n);
    void addCilck();
    void LoadDatas();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    // Checks for kDoneAlert matter here, because other alerts of the screen would reach the same
    // method.
    void alertViewClickedButtonAtIndex(plat::AlertView& alert, int index) override;
    void textViewDidChangeSelection(plat::TextView& tv) override;
    bool textViewShouldChangeTextInRange(plat::TextView& tv, plat::Range range, const std::string& text) override;
    // The latest day the picker offers: a year from today.
    static plat::Date latestDate();
};

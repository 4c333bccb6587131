#pragma once
// The base of every screen: the 64-point bar drawn in the screen's own view,
// toasts, the loading overlay, placeholders, small animations, the request
// body and account-path helpers, text measuring, the JPEG quality search,
// month grouping, nib loading, the hotline sheet, page statistics, and the
// action hooks that screens override.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/RQHttpKit.h"
#include "platform/foundation/Value.h"
#include "platform/media/Image.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "screenkit/YTloadingView.h"

namespace plat {
class Timer;
}

class YTBaseViewController : public plat::ViewController,
                             public plat::ActionSheetDelegate,
                             public plat::AlertViewDelegate {
public:
    // Tags with a meaning across screens.
    static constexpr int64_t kToastLayerTag = 1008611;
    static constexpr int64_t kLoadFailedTag = 10086;
    static constexpr double kBarHeight = 64;
    // Accessibility identifier of a screen's back button (how the driver finds it).
    static constexpr const char* kBackButtonId = "back";

    // Bar kinds of addNav.
    enum : int64_t { kLeftBack = 0, kNone = 7 };
    enum : int64_t { kRightRefresh = 1, kRightText = 3, kRightHotline = 4, kRightModify = 6 };

    YTBaseViewController() = default;
    ~YTBaseViewController() override = default;
    PLAT_CLASS_NAME(YTBaseViewController)

    // ---- life cycle (subclasses call these first) ----
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    // Whether this appearance ends a leave that was called off (a swipe back
    // let go short): the screen never went, so it keeps its place (its
    // scroll, its page, its fields) and redoes nothing of a return. Holds
    // from viewWillAppear until the screen next goes.
    bool appearsWithoutHavingLeft() const { return stayed_; }

    // ---- bar ----
    // A new bar as wide as the view now, 64 high; the caller adds it to its
    // view. Left 0: back button; right 1 refresh, 3 untitled text button,
    // 4 hotline, 6 "修改"; other kinds leave the button off the bar.
    plat::ViewPtr addNav(const std::string& title, int64_t leftKind, int64_t rightKind);
    plat::LabelPtr titleLab;
    plat::ButtonPtr nav_leftBtn;
    plat::ButtonPtr nav_rightBtn;
    plat::LabelPtr nav_fengexiaLab;

    // Pops the screen off its navigation stack, else dismisses it (animated).
    virtual void backClick(plat::ViewPtr sender);
    // Escape on a presented screen: its back button, where a person sees one.
    bool performEscape() override;
    // Empty hooks for screens to override.
    virtual void refreshClick(plat::ViewPtr sender) {}
    virtual void PreservationClick(plat::ViewPtr sender) {}
    virtual void modifyClick(plat::ViewPtr sender) {}
    virtual void accountClick(plat::ViewPtr sender) {}
    virtual void buytruClick(plat::ViewPtr sender) {}

    // ---- feedback ----
    void alertShowWithMsg(const std::string& msg);
    // Shows from 0.3 s, fully from 0.6 s, fades from 1.5 s, gone at 1.8 s;
    // toasts are not queued. The pending removal keeps the screen alive.
    void alertString(const std::string& msg);
    // The same toast over whatever screen is in front of this one's window (a
    // screen pushed over it or presented over its stack): for news of the
    // whole program, which the person must see wherever they are.
    void alertShowInFront(const std::string& msg);
    void HideArrow(const plat::ViewPtr& view);
    void ShowArrow(const plat::ViewPtr& view);

    void showLoadingOverlay();
    void hideLoadingOverlay();
    std::shared_ptr<YTloadingView> loadingView;

    // ---- leaving once a form is answered ----
    // How the screen goes when its time comes; empty pops it.
    using Leave = std::function<void(plat::NavigationController& nav)>;
    // The goodbye after a form's answer: from now the screen takes no touch
    // (a second press of what sent the form sends nothing) and its fields give
    // up the keys; `seconds` from now it leaves, only if it is then the screen
    // in front (isInFront). When it is not, or leaving left it on top, it
    // stays and takes touches again. The goodbye ends once it disappears.
    void leaveAfter(double seconds, Leave leave = {});
    bool isLeaving() const { return goodbyeCover_ != nullptr; }
    // Top of its stack, appeared, in the window, with no screen presented
    // over it (an alert or sheet may be: it goes with the screen).
    bool isInFront();
    static constexpr const char* kGoodbyeCoverId = "goodbyeCover";

    // The load-failed placeholder (tag 10086), at most one, under any toast.
    void addKongBaiImageView();
    void removeKongBaiImageView();
    // A new 320 x 100 empty-list view with the text; the caller places it.
    plat::ViewPtr noData(const std::string& text);
    // A new dashed line, view width - 20 wide and 3 high.
    plat::ViewPtr huaxuxianView();

    // ---- animations ----
    void shakeView(const plat::ViewPtr& view);
    void shakeViewTwo(const plat::ViewPtr& view);
    void exChangeOut(const plat::ViewPtr& view, double dur);

    // ---- requests ----
    // {"id": "I", "plainText": JSON of args}; only "id" without arguments.
    static plat::Value paramDic(const plat::Value& args);
    // path + "?agent=" + the vendor identifier.
    static std::string UrlphoneUUID(const std::string& path);

    // ---- text ----
    static plat::Size labelAutoCalculateRectWith(const std::string& text, const plat::Font& font,
                                                 plat::Size maxSize);
    // Unrounded, within the view's width and 8000 points.
    plat::Size sizeWithString(const std::string& text, const plat::Font& font);
    static plat::AttributedString AttributedStr(const std::string& first, const std::string& second);
    static plat::AttributedString ColorAttributedString(const std::string& first, const std::string& second);
    static plat::AttributedString AttributedSpaceStr(int32_t lineSpacing, const std::string& text);

    // ---- images and data ----
    // The JPEG quality (1.0, 0.9 .. 0.1) at which the image is at most maxKB
    // whole kilobytes (bytes / 1000), or 0.1.
    static float compressImage(const plat::ImagePtr& image, int64_t maxKB);
    // The search itself over an encoder that gives the byte length at a quality.
    static float jpegQualitySearch(const std::function<size_t(double quality)>& encodedLength, int64_t maxKB);
    // "yyyyMMdd" texts grouped by month, months in order of first appearance.
    static plat::Value GroupingDate(const plat::Value& dates);
    static std::vector<std::vector<std::string>> GroupingDate(const std::vector<std::string>& dates);
    // Tag 0: the nib's first top-level view; else the first with that tag; null when none.
    static plat::ViewPtr loadXIB(const std::string& nibName, int32_t tag);

    // ---- hotline ----
    virtual void phoneClick(plat::ViewPtr sender);
    // 0 dials the domestic hotline, 1 the international one, others nothing.
    virtual void sheetIndex(int64_t index);
    void actionSheetClickedButtonAtIndex(plat::ActionSheet& sheet, int index) override;
    // Made on first dial and kept; never on screen.
    plat::WebViewPtr phoneCallWebView;

    // ---- log-in gate and silent re-login ----
    // Presents the log-in screen in its own swipe-back stack (bar hidden).
    virtual void needLogin();
    // The log-in screen needLogin presents; the account screens set it, as the
    // kit knows no feature.
    static void setLogonScreenMaker(std::function<plat::ViewControllerPtr()> maker);
    // "你未登录账号,请先登录！！" with "确定"; this screen is the alert's delegate.
    virtual void alertShowLoginMsg();
    // The log-in alert's button (any): signs out, sets "isLogon" "1", needLogin.
    void alertViewClickedButtonAtIndex(plat::AlertView& alert, int index) override;
    // Logs in again with the stored phone and password ("type" "MD5"), no
    // overlay; true when "/login" went out. Without a stored record, phone or
    // password nothing is sent. Nor is it while a request repeated after a
    // re-login is sent or answered (net::RepeatAfterLogin), on this screen or
    // any part of it: a request is repeated once only.
    virtual bool LoginLoadData();
    // The failure handlers' one rule: a lapsed log-in ("0107") starts the
    // silent re-login and the caller stops (true); any other failure, or a
    // repeat that lapsed again, takes the caller's failure path (false).
    bool loginAgainIfLapsed(const plat::Value& failure);
    // Stores "user" and "services" from the answer, logs the messaging client
    // in when its automatic log-in is off, dismisses. A screen that wants its
    // failed request repeated overrides this, calls it first, then resends:
    // what it sends there, and what the answers to that send in turn, counts
    // as the repeat.
    virtual void LoginSuccessful(const plat::Value& answer);
    // Toast of the failure's "msg".
    virtual void LoginFailure(const plat::Value& failure);
    // The body of the silent re-login's "/login" request.
    static plat::Value reloginArguments();
    // The log-in screen closing (back, or signed in): "isLogon" "1" goes back to
    // "0" and the screen below stays; otherwise "backRootNotif" is posted.
    static void logonScreenClosed();

    // A request handler calling a member of this screen. The request kit keeps
    // the target (self()) until it has answered, so the screen is alive then.
    // The kit also carries the repeat mark of a request sent while repeating
    // after a re-login to its answer, so a chain of requests is one repeat.
    template <class T>
    net::Handler handler(void (T::*method)(const plat::Value&)) {
        T* target = static_cast<T*>(this);
        return [target, method](const plat::Value& v) { (target->*method)(v); };
    }
    // The same for a handler of a part the screen owns (a panel): the part
    // must live as long as the screen.
    net::Handler handler(std::function<void(const plat::Value&)> fn) { return fn; }
    // This screen as a request target.
    std::shared_ptr<void> self() { return weak_from_this().lock(); }

private:
    // The toast drawn into root, held by this screen until it has run.
    void toastOn(const plat::ViewPtr& root, const std::string& msg);
    void dial(const std::string& number);
    void endGoodbye();

    plat::ViewPtr goodbyeCover_;
    std::shared_ptr<plat::Timer> goodbyeTimer_;

    bool leaving_ = false;  // told it will disappear, not yet that it did
    bool stayed_ = false;
};

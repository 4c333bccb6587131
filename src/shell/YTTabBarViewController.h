#pragma once
// The root screen: four panes side by side in a pager under the bar and above
// the 60-point tab bar (featured lines, destinations, the conversation list,
// the my pane), and the messaging client's delegate for the whole run.
// The frame is in YTTabBarViewController.cpp, the my pane in
// YTTabBarMyPane.cpp, the messaging events in YTTabBarMessaging.cpp and the
// conversation list in YTTabBarChatList.cpp.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "discover/YTChoiceView.h"
#include "discover/YTChoiecfilterView.h"
#include "discover/YTTravelView.h"
#include "platform/services/ChatClient.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Label.h"
#include "platform/ui/PullRefresh.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "screenkit/YTBaseViewController.h"

class YTTabBarViewController : public YTBaseViewController,
                               public plat::ChatClientDelegate,
                               public plat::TableViewDataSource,
                               public plat::TableViewDelegate,
                               public plat::RefreshHeaderDelegate,
                               public ChoiceDelegate,
                               public TravelDelegate,
                               public FilterDelegate {
public:
    // Tags of the tab buttons, in pane order.
    static constexpr int64_t kHomeTabTag = 450;
    static constexpr int64_t kTravelTabTag = 451;
    static constexpr int64_t kChatTabTag = 452;
    static constexpr int64_t kMyTabTag = 453;
    static constexpr double kTabBarHeight = 60;

    // Alert tags.
    static constexpr int64_t kOtherDeviceAlertTag = 1212;
    static constexpr int64_t kReconnectAlertTag = 7989;
    static constexpr int64_t kDeleteAlertTag = 555;

    // Tags of the my pane.
    static constexpr int64_t kEditTag = 6000;
    static constexpr int64_t kSignInTag = 5006;
    static constexpr int64_t kMallTag = 5007;
    static constexpr int64_t kOrdersTag = 6001;
    static constexpr int64_t kCouponsTag = 6002;
    static constexpr int64_t kFavouritesTag = 6003;
    static constexpr int64_t kSettingsTag = 6004;
    static constexpr int64_t kEditTextTag = 1014;
    static constexpr int64_t kNoticeRowButtonTag = 1023;

    // The user-defaults key holding the ids of the notices whose re-logins
    // have started, so that a notice starts them once, not at every rebuild.
    static constexpr const char* kReloginNoticesKey = "noticeReloginIds";

    YTTabBarViewController() = default;
    ~YTTabBarViewController() override = default;
    PLAT_CLASS_NAME(YTTabBarViewController)

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void touchesBegan(plat::Point p) override;

    // ---- frame: panes and tabs ----
    void HomeView();
    void ChatView();
    void HomeCilck(plat::ViewPtr sender);
    void ChatWitCilck(plat::ViewPtr sender);
    void CustomerCilck(plat::ViewPtr sender);
    void MyCilck(plat::ViewPtr sender);
    void PreservationClick(plat::ViewPtr sender) override;

    // ChoiceDelegate, TravelDelegate, FilterDelegate.
    void choiceIndexPathDic(const plat::Value& dic) override;
    void choiceCycleScrollViewdidSelectDic(const plat::Value& dic) override;
    void travelIndexPathDic(const plat::Value& dic) override;
    void filterContentArray(const plat::Value& array, int64_t index) override;
    void closeFilter() override;

    int32_t index_tab = 0;
    plat::ViewPtr navView;
    std::shared_ptr<plat::ScrollView> scrollView;
    plat::ViewPtr tabBarView;
    plat::ButtonPtr homeBtn;
    plat::ButtonPtr chatWitBtn;   // destinations, pane 1
    plat::ButtonPtr customerBtn;  // chat, pane 2
    plat::ButtonPtr myBtn;
    std::shared_ptr<YTChoiceView> choiceView;
    std::shared_ptr<YTTravelView> travelView;
    std::shared_ptr<YTChoiecfilterView> choiecFilterView;
    plat::ViewPtr myView;
    plat::TableViewPtr chatTableView;
    plat::ImageViewPtr noitImgView;
    plat::LabelPtr noitLab;

    // ---- the my pane ----
    void MyRefresh();
    void MySumCilck(plat::ViewPtr sender);
    void handleSingleTap(plat::GestureRecognizerPtr sender);
    void SignInLoadDatas();
    void SignInSuccessful(const plat::Value& answer);
    void SignInFailure(const plat::Value& failure);
    void qiandaoCilck(plat::ViewPtr sender);
    void LoginSuccessful(const plat::Value& answer) override;

    std::shared_ptr<plat::ScrollView> myScrollView;
    plat::ImageViewPtr ismyYanZhengImgView;
    plat::ImageViewPtr myNameImgView;
    plat::LabelPtr myNameLab;
    plat::ButtonPtr myEditBtn;
    plat::ViewPtr qianDaoView;

    // ---- messaging events, badge and notices ----
    void ChatManager();
    void showNotificationWithMessage(const plat::MessagePtr& message);

    void willAutoLoginWithInfo(const plat::Value& info, const std::optional<plat::ChatError>& error) override;
    void didAutoLoginWithInfo(const plat::Value& info, const std::optional<plat::ChatError>& error) override;
    void didReceiveMessage(const plat::MessagePtr& message) override;
    void willReceiveOfflineMessages() override;
    void didReceiveOfflineMessages(const std::vector<plat::MessagePtr>& messages) override;
    void didFinishedReceiveOfflineMessages() override;
    void didUpdateConversationList(const std::vector<plat::ConversationPtr>& conversations) override;
    void didAutoReconnectFinishedWithError(const std::optional<plat::ChatError>& error) override;
    void didLoginFromOtherDevice() override;
    void didRemovedFromServer() override;
    void alertViewClickedButtonAtIndex(plat::AlertView& alert, int index) override;

    std::vector<plat::ConversationPtr> chatarray;
    std::vector<plat::MessageBody> noticeArray;
    int32_t chatcount = 0;

    // ---- the conversation list ----
    int numberOfRowsInSection(plat::TableView& tv, int section) override;
    plat::TableViewCellPtr cellForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override;
    void scrollViewDidScroll(plat::ScrollView& sv) override;
    void scrollViewDidEndDragging(plat::ScrollView& sv, bool willDecelerate) override;
    void longPressToDo(plat::GestureRecognizerPtr sender);
    void refreshViewDidLoading(plat::RefreshHeaderView& header) override;
    // Builds the notice row of the conversation, or takes away a row that is
    // not the signed-in account's.
    void xiTongNotice(const plat::ConversationPtr& conversation);
    void remindCilck(plat::ViewPtr sender);

    std::shared_ptr<plat::RefreshHeaderView> refreshHeaderView;
    std::optional<plat::IndexPath> myIndexPath;
    // The partner of the row that the delete question is about.
    std::string deleteChatter;
    plat::ViewPtr liaoTianView;
    plat::ImageViewPtr noitImgView1;

    // Configuration: the service accounts and the notice account.
    static std::vector<std::string> ServiceChatAccountList();
    static std::string noticeChatAccount();

private:
    void showPane(int32_t pane);
    void applyPaneLook(int32_t pane);
    void homeInFull();
    void pushScreen(const std::shared_ptr<plat::ViewController>& screen);

    void buildMyPane();
    void applyGuideStatusTexts();
    void fitRightButton();
    void openGuideRightButton();
    void openEditOrAvatar();
    void tintMyBar();
    void setBlurredBackground(const plat::ImagePtr& picture);
    void applyBlurIfShown();
    // The background's picture asked for, and the one whose blur is shown:
    // the blur is made when the pane shows, once per picture.
    plat::ImagePtr blurWanted_, blurShown_;
    bool blurDone_ = false;

    // The notice row goes, its unread mark with it.
    void dropNoticeRow();
    // The chat account whose notices the row shows; empty with no row.
    std::string noticeRowOwner_;

    void applyNotice(const plat::MessagePtr& message, bool startRelogins);
    void updateBadge();
    void showEmptyListIfNeeded();
    void signOut();
    void signOutAlert(const std::string& message);
    bool inBackground() const;
};

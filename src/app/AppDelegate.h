#pragma once
// The application object's delegate: the launch sequence (static properties,
// statistics, the SIM country, the window with the one navigation stack,
// messaging, push, WeChat, sharing, the run's device id), the version check
// and welcome pages at activation, the background blur, push alerts, the
// URL hand-back of Alipay and WeChat, and the answer cache it owns.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/DataInfo.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/services/WeChatClient.h"
#include "platform/store/ManagedStore.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "screenkit/AppNotifications.h"

class AppDelegate : public plat::ApplicationDelegate,
                    public plat::WeChatDelegate,
                    public std::enable_shared_from_this<AppDelegate> {
public:
    // Notifications of the shell.
    static constexpr const char* kNewestNotif = appnotif::kNewest;
    static constexpr const char* kBackRootNotif = appnotif::kBackRoot;
    static constexpr const char* kWeixinZhifuNotif = appnotif::kWeixinZhifu;
    static constexpr const char* kWeixinShouquanNotif = appnotif::kWeixinShouquan;
    static constexpr double kBlurAlpha = 0.6;

    AppDelegate();
    ~AppDelegate() override;
    std::string className() const { return "AppDelegate"; }

    // The application object's delegate, when it is an AppDelegate.
    static std::shared_ptr<AppDelegate> shared();

    // ---- the system's calls ----
    bool didFinishLaunching(plat::Application& app, const plat::Value& options) override;
    void didBecomeActive(plat::Application& app) override;
    void willResignActive(plat::Application& app) override {}
    void didEnterBackground(plat::Application& app) override;
    void willEnterForeground(plat::Application& app) override;
    void willTerminate(plat::Application& app) override;
    void didRegisterForRemoteNotifications(plat::Application& app, const std::vector<uint8_t>& deviceToken) override;
    void didFailToRegisterForRemoteNotifications(plat::Application& app, const std::string& error) override;
    void didReceiveRemoteNotification(plat::Application& app, const plat::Value& payload,
                                      std::function<void(plat::BackgroundFetchResult)> completion) override;
    void didReceiveLocalNotification(plat::Application& app, const plat::Value& notification) override {}
    // By scheme: the app's own (Alipay results), the WeChat app id, others YES.
    bool openURL(plat::Application& app, const std::string& url, const std::string& sourceApplication,
                 const plat::Value& annotation) override;
    // Straight to the WeChat library.
    bool handleOpenURL(plat::Application& app, const std::string& url) override;

    // WeChat's answers: a payment with error code 0 posts "weixinzhifu", an
    // authorisation posts "weixinshouquan" with {"AuthResp": resp}.
    void onResp(const plat::Value& resp) override;

    // ---- own operations of the launch ----
    void guanjianziLoadDatas();
    void guanjianziSuccessful(const plat::Value& answer);
    void guanjianziFailure(const plat::Value& failure) {}
    void analyticsTrack();
    void SM_isoCountryCode();
    void initShareInfo();
    void DateUUidStr();
    void TuiSong(const plat::Value& launchOptions);

    // ---- version check ----
    void newestNotif(const plat::Notification& n);
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure) {}
    void backRootNotif(const plat::Notification& n);

    // A device id: the local time "yyyyMMddHHmmss" and four random digits.
    static std::string makeDeviceId();
    // The first record of the country table whose "shortCode" is the code
    // (upper case), null when none.
    static plat::Value countryForShortCode(const std::string& shortCode);

    // ---- the answer cache ----
    net::DataInfoPtr queryCoreData(std::string_view key);
    void addCoreData(std::string_view key, std::string_view value);
    void deleteCoreData(const net::DataInfoPtr& record);
    void modifyCoreData(const net::DataInfoPtr& record, std::string_view value);
    void saveContext();
    std::string applicationDocumentsDirectory() const;
    std::shared_ptr<net::AnswerCacheStore> answerCache() const { return store_; }
    // The answer cache's store, read-only, made on first use: the model
    // "xinlu", the coordinator over Documents/"testCoreData.sqlite" and the
    // main-queue context (both null when the store could not be opened).
    std::shared_ptr<const plat::ManagedObjectModel> managedObjectModel() const;
    std::shared_ptr<plat::PersistentStoreCoordinator> persistentStoreCoordinator() const;
    std::shared_ptr<plat::ManagedObjectContext> managedObjectContext() const;

    std::shared_ptr<plat::Window> window;
    plat::NavigationControllerPtr navCtr;
    plat::ViewPtr ffectview;
    // The SIM's country as the launch read it (upper case; empty without a SIM).
    std::string isoCountryCode;

private:
    std::shared_ptr<void> selfTarget() { return shared_from_this(); }
    void showUpdateAlert(bool canPutOff);
    void welcomeGone();
    void pushAlertConfirmed(const plat::Value& payload);

    std::shared_ptr<net::AnswerCacheStore> store_;
    // The first launch's welcome pages while they show; an update alert that
    // came meanwhile waits for them to go (whether it may be put off).
    std::weak_ptr<plat::ViewController> welcome_;
    std::optional<bool> pendingUpdate_;
};

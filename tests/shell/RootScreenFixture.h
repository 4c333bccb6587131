#pragma once
// The root screen on a fresh device: the shell fixture, a clean messaging
// client, helpers to sign in, to file messages in the client's store and to
// play the messaging service's side.

#include <memory>
#include <string>
#include <vector>

#include "net/SignedInState.h"
#include "platform/automation/Driver.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/ChatClient.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ViewController.h"
#include "screenkit/Toast.h"
#include "shell/ShellFixture.h"
#include "shell/YTTabBarViewController.h"

namespace shelltest {

// The root screen with its log-in gate counted (the gate still runs).
struct ProbeRoot : YTTabBarViewController {
    int needLoginCalls = 0;
    void needLogin() override {
        ++needLoginCalls;
        YTTabBarViewController::needLogin();
    }
};

class RootScreenFixture : public ShellFixture {
protected:
    static constexpr const char* kMe = "me_hx";
    static constexpr long long kDay = 86400000LL;
    // 2024-03-05 12:00 UTC, in milliseconds.
    static constexpr long long kT0 = 1709640000000LL;

    void SetUp() override {
        ShellFixture::SetUp();
        plat::ChatClient::shared().resetForTests();
        server->scriptJson("/login", plat::Value::object({{"errCode", "0001"}, {"msg", "稍后再试"}}));
        // The two list panes load at once; empty lists keep them quiet.
        const auto empty = plat::Value::object({{"errCode", "0000"}, {"msg", ""}, {"respBody", plat::Value::array()}});
        server->scriptJson("/choice/getGameList", empty);
        server->scriptJson("/city/getAll", empty);
    }
    void TearDown() override {
        nav.reset();
        root.reset();
        plat::ChatClient::shared().resetForTests();
        ShellFixture::TearDown();
    }

    plat::Value userRecord(const std::string& guideStatus = "10") {
        return plat::Value::object({{"uid", "u100"},
                                    {"user_id", "13800000000"},
                                    {"phoneType", "86"},
                                    {"user_pw", "e10adc3949ba59abbe56e057f20f883e"},
                                    {"hx_id", kMe},
                                    {"guide_status", guideStatus},
                                    {"nickName", "小明"},
                                    {"realName", "王明"},
                                    {"icon", ""},
                                    {"pasp_stat", "0"}});
    }

    // Signed in on the device and logged in to the messaging service.
    void signIn(const char* guideStatus = "10") { signInWith(userRecord(guideStatus)); }
    void signInWith(const plat::Value& record) {
        net::SignedInState::storeUser(record);
        chat().login(kMe, "pw", {});
        advance(0);
    }

    void launch() {
        root = std::make_shared<ProbeRoot>();
        nav = plat::NavigationController::create(root);
        nav->setNavigationBarHidden(true);
        window->setRootViewController(nav);
        advance(0);
    }

    static plat::ChatClient& chat() { return plat::ChatClient::shared(); }
    // Every conversation of the signed-in account gone, with its messages.
    static void clearConversations() {
        for (auto& c : chat().loadAllConversationsFromDatabase()) chat().removeConversationByChatter(c->chatter(), true);
    }
    static std::string noticeAccount() { return plat::Bundle::main().string("noticeChatAccount"); }
    static std::string serviceAccount(size_t i) {
        return plat::Bundle::main().infoValue("serviceChatAccounts")[i].stringValue();
    }

    // A message filed in the store without telling anyone (as if it had
    // arrived while the screen was not listening).
    plat::MessagePtr file(const std::string& partner, plat::MessageBody body, long long time, bool fromPartner = true,
                          plat::Value ext = {}, bool read = false) {
        auto m = std::make_shared<plat::Message>();
        m->messageId = plat::Message::newMessageId();
        m->from = fromPartner ? partner : kMe;
        m->to = fromPartner ? kMe : partner;
        m->conversationChatter = partner;
        m->timestamp = time;
        m->isRead = read || !fromPartner;
        m->bodies.push_back(std::move(body));
        m->ext = std::move(ext);
        chat().insertMessage(m);
        return m;
    }
    plat::MessagePtr fileText(const std::string& partner, const std::string& text, long long time) {
        return file(partner, plat::MessageBody::makeText(text), time);
    }
    // A message the service delivers now: the root screen hears of it.
    plat::MessagePtr deliver(const std::string& from, const std::string& text, long long time,
                             plat::Value ext = {}) {
        auto m = std::make_shared<plat::Message>();
        m->from = from;
        m->conversationChatter = from;
        m->timestamp = time;
        m->bodies.push_back(plat::MessageBody::makeText(text));
        m->ext = std::move(ext);
        chat().deliverMessage(m);
        advance(0);
        return m;
    }
    // A system notice whose extension carries this extInfo object.
    plat::MessagePtr deliverNotice(const std::string& text, const plat::Value& extInfo, long long time) {
        return deliver(noticeAccount(), text, time, plat::Value::object({{"extInfo", extInfo.toJson()}}));
    }

    plat::Driver driver() { return plat::Driver(window); }
    std::string topScreen() {
        auto top = window->topViewController();
        return top ? top->className() : std::string();
    }
    std::shared_ptr<plat::AlertView> shownAlert() {
        return std::dynamic_pointer_cast<plat::AlertView>(window->topAlert());
    }
    // The toasts a person sees, whichever screen is in front, once faded in.
    std::vector<std::string> toasts() {
        advance(0.6);
        return toast::textsInSight(*window);
    }
    size_t loginRequests() {
        idle();
        return server->requestsTo("/login").size();
    }
    // The stored record as the defaults file holds it.
    static plat::Value storedUser() { return plat::UserDefaults::standard().objectForKey("user"); }

    std::shared_ptr<ProbeRoot> root;
    plat::NavigationControllerPtr nav;
};

}  // namespace shelltest

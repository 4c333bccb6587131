// The root screen as the messaging client's delegate: the rebuild of the
// conversation list and the unread badge, system notices patching the stored
// account, the local notification in the background, and the sign-outs when
// the service refuses the account.

#include <algorithm>
#include <iostream>
#include <set>

#include "net/SignedInState.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/ChatRefusal.h"
#include "platform/ui/Application.h"
#include "shell/YTTabBarViewController.h"

using namespace plat;

namespace {

// The ids of the notices whose re-logins have already started.
std::set<std::string> reloginNotices() {
    std::set<std::string> ids;
    for (auto& v : UserDefaults::standard().objectForKey(YTTabBarViewController::kReloginNoticesKey).items())
        if (v.isString()) ids.insert(v.stringValue());
    return ids;
}

// Keeps only the ids still in the notice conversation, so the list stays as
// small as the conversation.
void storeReloginNotices(const std::set<std::string>& ids, const std::vector<MessagePtr>& messages) {
    Value list = Value::array();
    for (auto& m : messages)
        if (ids.count(m->messageId)) list.push(m->messageId);
    auto& defaults = UserDefaults::standard();
    if (defaults.objectForKey(YTTabBarViewController::kReloginNoticesKey) == list) return;
    defaults.setObject(YTTabBarViewController::kReloginNoticesKey, list);
    defaults.synchronize();
}

long long latestTime(const ConversationPtr& c) {
    auto m = c->latestMessage();
    return m ? m->timestamp : 0;
}

}  // namespace

bool YTTabBarViewController::inBackground() const {
    return Application::shared().applicationState() == ApplicationState::Background;
}

// ---- rebuild ----

void YTTabBarViewController::ChatManager() {
    auto& client = ChatClient::shared();
    auto conversations = client.loadAllConversationsFromDatabase();
    chatarray.clear();
    noticeArray.clear();
    chatcount = 0;

    const std::string noticeAccount = noticeChatAccount();
    bool noticesFound = false;
    for (auto& conversation : conversations) {
        if (!conversation) continue;
        if (!noticeAccount.empty() && conversation->chatter() == noticeAccount) {
            noticesFound = true;
            chatcount += conversation->unreadMessagesCount();
            auto messages = conversation->loadAllMessages();
            xiTongNotice(conversation);
            const int unread = conversation->unreadMessagesCount();
            auto relogins = reloginNotices();
            for (auto& m : messages) {
                if (auto body = m->firstBody()) noticeArray.insert(noticeArray.begin(), *body);
                // Only the notice account's own messages act. Their patches are
                // applied again at every rebuild (a re-login may have brought a
                // record without them); their re-logins start once.
                if (unread >= 1 && !m->ext.isNull() && m->from == noticeAccount) {
                    const bool relogin = relogins.insert(m->messageId).second;
                    applyNotice(m, relogin);
                }
            }
            storeReloginNotices(relogins, messages);
            continue;
        }
        const int unread = conversation->unreadMessagesCount();
        if (conversation->latestMessage())
            chatarray.push_back(conversation);
        else
            client.removeConversationByChatter(conversation->chatter(), false, true);
        if (unread != 0) chatcount += unread;
    }

    // An account with no notice conversation has no notice row, whoever's row was there.
    if (!noticesFound) xiTongNotice(nullptr);

    std::stable_sort(chatarray.begin(), chatarray.end(),
                     [](const ConversationPtr& a, const ConversationPtr& b) { return latestTime(a) > latestTime(b); });

    updateBadge();

    if (liaoTianView) liaoTianView->removeFromSuperview();
    showEmptyListIfNeeded();

    if (chatTableView) {
        chatTableView->setUserInteractionEnabled(true);
        chatTableView->reloadData();
    }
}

void YTTabBarViewController::updateBadge() {
    if (!noitImgView) return;
    const int n = chatcount;
    if (n <= 0) {
        noitImgView->setBackgroundColor(Color::clear());
        noitLab->setText("");
        Application::shared().setApplicationIconBadgeNumber(0);
        return;
    }
    double width = 18;
    std::string text = std::to_string(n);
    if (n >= 100) {
        width = 24;
        text = "99+";
    } else if (n >= 10) {
        width = 20;
    }
    Rect f = noitImgView->frame();
    noitImgView->setFrame({f.x(), f.y(), width, f.height()});
    noitLab->setFrame({0, 0, width, f.height()});
    noitLab->setText(text);
    noitImgView->setBackgroundColor(Color::red());
}

void YTTabBarViewController::showEmptyListIfNeeded() {
    if (!chatTableView || !chatarray.empty()) return;
    if (liaoTianView) liaoTianView->removeFromSuperview();
    liaoTianView = noData("你还未有聊天记录哦");
    const Rect b = chatTableView->bounds();
    // Where the list rests at its top, not where a pull holds it for the
    // moment: the view scrolls with the list and settles with it.
    liaoTianView->setCenter({b.width() / 2, b.height() / 2});
    chatTableView->addSubview(liaoTianView);
}

// ---- system notices ----

void YTTabBarViewController::applyNotice(const MessagePtr& message, bool startRelogins) {
    const auto parsed = Value::parse(message->ext["extInfo"].stringValue());
    const Value info = parsed && parsed->isObject() ? *parsed : Value();

    const std::string code = info["EXT_CODE"].stringValue();
    bool patch = false;
    if (code == "PASPORT_SUCCESS" || code == "PASPORT_FAILED") {
        patch = true;
    } else if ((code == "GUIDE_SUCCESS" || code == "GUIDE_FAILED") && startRelogins) {
        LoginLoadData();
    }
    const Value& guideStatus = info["GUIDE_STATUS"];
    if (!(guideStatus.isString() && guideStatus.stringValue().empty()) && startRelogins) LoginLoadData();

    // The record is patched through the signed-in state, which keeps the
    // password out of the defaults; signed out there is nothing to patch.
    if (patch && net::SignedInState::isSignedIn()) {
        for (const char* key : {"pasp_stat", "pasp_time"})
            if (!info[key].isNull()) net::SignedInState::patchUser(key, info[key]);
    }
}

// ---- local notification ----

void YTTabBarViewController::showNotificationWithMessage(const MessagePtr& message) {
    auto& client = ChatClient::shared();
    std::string body = "您有一条新消息";
    if (client.pushDisplayStyle() == 1) {
        switch (message->kind()) {
            case BodyKind::Text: body = format("%@", message->firstBody()->text); break;
            case BodyKind::Image: body = "图片"; break;
            case BodyKind::Video: body = "视频"; break;
            case BodyKind::Location: body = "地址"; break;
            case BodyKind::Voice: body = "音频"; break;
            default: body = ""; break;
        }
    }
    Value notification = Value::object({
        {"fireDate", currentDate()},
        {"timeZone", "default"},
        {"alertAction", "打开"},
        {"alertBody", body},
        {"userInfo", Value::object({{"kMessageType", static_cast<int>(message->chatType)},
                                    {"kConversationChatter", message->conversationChatter}})},
    });
    int unread = 0;
    for (auto& c : client.loadAllConversationsFromDatabase())
        if (c) unread += c->unreadMessagesCount();
    Application::shared().setApplicationIconBadgeNumber(std::min(unread, 99));
    Application::shared().scheduleLocalNotification(notification);
}

// ---- client callbacks ----

namespace {

// The ask for a refused line still to come: one is enough.
std::weak_ptr<Timer>& pendingAsk() {
    static std::weak_ptr<Timer> ask;
    return ask;
}

// "登录失效，请重新登录！" now, the log-in screen a second later.
void askToSignInAgain(YTTabBarViewController& root) {
    root.alertShowInFront("登录失效，请重新登录！");
    std::weak_ptr<ViewController> weak = root.weak_from_this();
    pendingAsk() = RunLoop::main().after(1.0, [weak] {
        if (auto me = std::dynamic_pointer_cast<YTTabBarViewController>(weak.lock())) me->needLogin();
    });
}

}  // namespace

void YTTabBarViewController::willAutoLoginWithInfo(const Value& info, const std::optional<ChatError>& error) {
    if (!error) {
        ChatManager();
        ChatClient::shared().loadDataFromDatabase();
        return;
    }
    if (ChatClient::shared().isAutoLoginEnabled()) return;
    if (net::SignedInState::isSignedIn()) {
        signOut();
    } else {
        // No one signed in (or already signed out by the other call): nothing
        // to ask, unless a line was written meanwhile. It is not kept, and the
        // person is told so rather than see it vanish.
        if (info[kRefusedMessageKey].isNull()) return;
        if (auto ask = pendingAsk().lock(); ask && ask->isValid()) return;
    }
    askToSignInAgain(*this);
}

void YTTabBarViewController::didAutoLoginWithInfo(const Value& info, const std::optional<ChatError>& error) {
    if (!error) {
        ChatManager();
        return;
    }
    if (ChatClient::shared().isAutoLoginEnabled()) return;
    // A refused line was answered by the call before this one.
    if (!net::SignedInState::isSignedIn()) return;
    signOut();
    askToSignInAgain(*this);
}

void YTTabBarViewController::didReceiveMessage(const MessagePtr& message) {
    ChatManager();
    if (message && inBackground()) showNotificationWithMessage(message);
}

void YTTabBarViewController::willReceiveOfflineMessages() { ChatManager(); }

void YTTabBarViewController::didReceiveOfflineMessages(const std::vector<MessagePtr>&) { ChatManager(); }

void YTTabBarViewController::didFinishedReceiveOfflineMessages() { ChatManager(); }

void YTTabBarViewController::didUpdateConversationList(const std::vector<ConversationPtr>&) { ChatManager(); }

void YTTabBarViewController::didAutoReconnectFinishedWithError(const std::optional<ChatError>& error) {
    if (!error) {
        ChatManager();
        return;
    }
    auto alert = std::make_shared<AlertView>("提示", "网络连接失败，可能收不到消息，请重新登录！",
                                             sharedAs<AlertViewDelegate>(this), "确定");
    alert->setTag(kReconnectAlertTag);
    alert->show();
    signOut();
    // Signed out on the device means logged off the service as well, or
    // messages would still arrive for an account nobody is signed in to.
    ChatClient::shared().logoff(true, [](const std::optional<ChatError>& e) {
        if (e) std::cerr << "error:" << e->description << std::endl;
    });
}

void YTTabBarViewController::signOutAlert(const std::string& message) {
    std::weak_ptr<ViewController> weak = weak_from_this();
    ChatClient::shared().logoff(false, [weak, this, message](const std::optional<ChatError>&) {
        if (!weak.lock()) return;
        signOut();
        auto alert = std::make_shared<AlertView>("警告", message, sharedAs<AlertViewDelegate>(this), "重新登录");
        alert->setTag(kOtherDeviceAlertTag);
        alert->show();
    });
}

void YTTabBarViewController::didLoginFromOtherDevice() { signOutAlert("你的账号在另一台设备上登录！！"); }

void YTTabBarViewController::didRemovedFromServer() { signOutAlert("你的账号已被服务器移除！！"); }

void YTTabBarViewController::signOut() {
    net::SignedInState::signOut();
    // What was the account's goes with it; the next account's rebuild brings its own.
    dropNoticeRow();
    noticeArray.clear();
}

// ---- alert answers ----

void YTTabBarViewController::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
    switch (alert.tag()) {
        case kOtherDeviceAlertTag:
            ChatClient::shared().logoff(true, [](const std::optional<ChatError>& e) {
                if (e)
                    std::cerr << e->description << std::endl;
                else
                    std::cerr << "退出成功" << std::endl;
            });
            needLogin();
            break;
        case kReconnectAlertTag:
            needLogin();
            break;
        case kDeleteAlertTag: {
            if (index != 1) break;
            // The conversation asked about, wherever a rebuild has moved it.
            const std::string chatter = deleteChatter;
            deleteChatter.clear();
            if (chatter.empty()) break;
            ChatClient::shared().removeConversationByChatter(chatter, true, true);
            auto it = std::find_if(chatarray.begin(), chatarray.end(),
                                   [&](const ConversationPtr& c) { return c && c->chatter() == chatter; });
            if (it != chatarray.end()) {
                const int row = static_cast<int>(it - chatarray.begin());
                chatarray.erase(it);
                chatTableView->deleteRowsAtIndexPaths({IndexPath::forRow(row, 0)}, TableViewRowAnimation::Fade);
            }
            showEmptyListIfNeeded();
            break;
        }
        default:
            YTBaseViewController::alertViewClickedButtonAtIndex(alert, index);
            break;
    }
}

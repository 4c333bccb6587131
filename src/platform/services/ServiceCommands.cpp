/*
 * Lets JSON commands play the outside world for the program: a received message, a payment result,
 * a position, a spoiled log-in. registerServiceCommands binds one handler to each service name,
 * and a handler picks a branch by the "event" field, checks the fields that branch insists on,
 * then calls the shared client or static functions of that service. The handlers keep no state of
 * their own; what a command changes lives in those clients, so commands build on one another until
 * resetServicesForTests puts them back. An answer is an object whose "ok" tells the outcome, with
 * "error" beside a refusal and extra fields where there is something to report.
 */
#include "platform/services/ServiceCommands.h"

#include "platform/automation/JsonProtocol.h"
#include "platform/media/Audio.h"
#include "platform/media/Location.h"
#include "platform/media/SystemSound.h"
#include "platform/media/VideoExport.h"
#include "platform/services/AlipayClient.h"
#include "platform/services/ChatClient.h"
#include "platform/services/PushClient.h"
#include "platform/media/ImagePicker.h"
#include "platform/services/ShareClient.h"
#include "platform/services/Telephony.h"
#include "platform/services/WeChatClient.h"
#include "platform/ui/Application.h"

namespace plat {

namespace {

// Built afresh on each call, so a handler may add fields to what it gets without touching another
// command's answer.
Value ok() { return Value::object({{"ok", true}}); }

Value fail(const std::string& error) { return Value::object({{"ok", false}, {"error", error}}); }

// Echoes both the event and the service name, since one event name such as "status" or "sheet"
// exists for several services and the text must show which handler turned it down.
Value unknownEvent(const Value& c) {
    return fail("unknown event \"" + c["event"].stringValue() + "\" of service \"" + c["name"].stringValue() + "\"");
}

// An object as given, or the object a JSON text holds; null otherwise.
Value objectField(const Value& v) {
    // A script may thus write a payload as {"a":1} or as the text "{\"a\":1}" with the same
    // result. Text that does not parse, or parses to something else such as an array, ends as
    // null, and the caller decides whether that matters: pushCommand refuses it, chatCommand
    // passes it on as the message's ext.
    if (v.isObject()) return v;
    if (v.isString())
        if (auto p = Value::parse(v.stringValue()); p && p->isObject()) return *p;
    return Value();
}

// {"code", "description"}, a bare code, or a text; null means none.
std::optional<ChatError> errorField(const Value& v) {
    // An explicit false counts as "no error", like a field left out. The number 5 becomes code 5
    // with an empty description, while the text "down" becomes ServerNotReachable described as
    // "down".
    if (v.isNull() || (v.isBool() && !v.boolValue())) return std::nullopt;
    if (v.isObject()) return ChatError{static_cast<int>(v["code"].intValue()), v["description"].stringValue()};
    if (v.isNumber()) return ChatError{static_cast<int>(v.intValue()), ""};
    return ChatError{chaterror::ServerNotReachable, v.stringValue()};
}

// A received attachment: the service holds the file under an address of its
// own and the application fetches it (its local copy is named by the client).
void holdAttachment(MessageBody& b, const std::string& path, const Value& c, bool thumbnail) {
    // The address and the file are independent. With a path alone an address is made up; with
    // both, the file is held under the given address; with an address alone, no file is registered
    // and fetching depends on what the client already knows of it.
    std::string url = c["url"].stringValue();
    if (!path.empty()) {
        // A fresh message id makes the address differ between attachments, so that one file does
        // not take the place of another registered earlier.
        if (url.empty()) url = "http://im.example/files/" + Message::newMessageId();
        ChatClient::shared().setAttachmentFile(url, path);
    }
    b.remotePath = url;
    // The maker functions were given the script's own path. Clearing it and marking the body
    // Pending makes the message look like one whose file has yet to be fetched.
    b.localPath.clear();
    b.attachmentDownloadState = DownloadState::Pending;
    // With this flag the picture doubles as its own thumbnail, both at one address. Video passes
    // false because its thumbnail is a separate file, and voice because it sets none.
    if (thumbnail) {
        b.thumbnailRemotePath = url;
        b.thumbnailLocalPath.clear();
        b.thumbnailDownloadState = DownloadState::Pending;
    }
}

// Text is tried first and wins over "kind", so a command with "text" and kind 2 gives a text body.
// The error is written just before an empty result, which means a caller may read it once it has
// seen that no body came back.
std::optional<MessageBody> bodyFrom(const Value& c, std::string& error) {
    if (c["text"].isString()) return MessageBody::makeText(c["text"].stringValue());
    // "body" is taken as well: earlier scripts sent the text under it.
    if (c["body"].isString()) return MessageBody::makeText(c["body"].stringValue());
    int kind = static_cast<int>(c["kind"].intValue());
    std::string path = c["path"].stringValue();
    switch (kind) {
        case 2: {
            MessageBody b = path.empty() ? MessageBody() : MessageBody::makeImageFile(path);
            // Set by hand because an empty path starts from a plain default body, which has not
            // been told that it is an image.
            b.kind = BodyKind::Image;
            // Applied after the body is made, so sizes from the command replace whatever the maker
            // set. The full picture and the thumbnail get the same size, and a field left out
            // leaves both as they were.
            if (c.has("width")) b.width = b.thumbnailWidth = c["width"].doubleValue();
            if (c.has("height")) b.height = b.thumbnailHeight = c["height"].doubleValue();
            holdAttachment(b, path, c, true);
            return b;
        }
        case 3: {
            MessageBody b = MessageBody::makeVideo(path);
            b.duration = static_cast<int>(c["duration"].intValue());
            if (c.has("width")) b.width = b.thumbnailWidth = c["width"].doubleValue();
            if (c.has("height")) b.height = b.thumbnailHeight = c["height"].doubleValue();
            holdAttachment(b, path, c, false);
            // The thumbnail: a picture file when given.
            std::string thumb = c["thumbnail"].stringValue();
            if (!thumb.empty()) {
                std::string url = "http://im.example/files/" + Message::newMessageId();
                ChatClient::shared().setAttachmentFile(url, thumb);
                b.thumbnailRemotePath = url;
            }
            // Pending even when no thumbnail was named; thumbnailRemotePath is then left as
            // makeVideo set it.
            b.thumbnailDownloadState = DownloadState::Pending;
            return b;
        }
        // A location has no file behind it, so it skips holdAttachment and its download state is
        // not touched here.
        case 4:
            return MessageBody::makeLocation(c["lat"].doubleValue(), c["lng"].doubleValue(),
                                             c["address"].stringValue());
        case 5: {
            MessageBody b = MessageBody::makeVoice(path, "audio", static_cast<int>(c["duration"].intValue()));
            holdAttachment(b, path, c, false);
            return b;
        }
        default: error = "deliver needs \"body\" (or \"text\") or \"kind\" 1 to 5"; return std::nullopt;
    }
}

// Branches are tried in turn and each returns, so an event name reaches one branch at most.
// Required fields are checked before the client is called, which keeps a refused command from
// changing the client halfway.
Value chatCommand(const Value& c) {
    auto& chat = ChatClient::shared();
    const std::string event = c["event"].stringValue();
    // These three events bring messages to an account, so they need one. The others pass without
    // this check, because events such as loginFails and autoLogin have to work before anybody is
    // logged in.
    if ((event == "deliver" || event == "offline" || event == "cmd") && !chat.isLoggedIn())
        return fail("the messaging client is not logged in; messages would reach no account");
    if (event == "deliver") {
        if (c["from"].stringValue().empty()) return fail("deliver needs \"from\"");
        std::string error;
        auto body = bodyFrom(c, error);
        if (!body) return fail(error);
        auto m = chat.deliverMessage(c["from"].stringValue(), std::move(*body), objectField(c["ext"]));
        Value a = ok();
        // deliverMessage may return null; the answer is still "ok", with an empty messageId to
        // show that no message came of it.
        a.set("messageId", m ? m->messageId : std::string());
        return a;
    }
    if (event == "offline") {
        // The whole list is built before anything is delivered, so one bad item refuses the
        // command without any message arriving. An empty or absent "messages" still reaches the
        // client and is answered with count 0.
        std::vector<MessagePtr> list;
        for (const auto& item : c["messages"].items()) {
            if (item["from"].stringValue().empty()) return fail("each offline message needs \"from\"");
            std::string error;
            auto body = bodyFrom(item, error);
            if (!body) return fail(error);
            // The sender is the one address filled in here; the first and third arguments stay
            // empty, and ext is set afterwards because it is not passed to make.
            auto m = Message::make({}, item["from"].stringValue(), {}, {std::move(*body)});
            m->ext = objectField(item["ext"]);
            list.push_back(m);
        }
        chat.deliverOfflineMessages(list);
        Value a = ok();
        a.set("count", static_cast<int>(list.size()));
        return a;
    }
    if (event == "cmd") {
        if (c["from"].stringValue().empty()) return fail("cmd needs \"from\"");
        chat.deliverCmdMessage(c["from"].stringValue(), c["action"].stringValue());
        return ok();
    }
    if (event == "loginFails") {
        // A code has to be given as a number or a text. Without this check a command that forgot
        // it would go on to spoil the next log-in with a code nobody chose.
        if (!c["code"].isNumber() && !c["code"].isString()) return fail("loginFails needs \"code\"");
        chat.failNextLogin(static_cast<int>(c["code"].intValue()), c["description"].stringValue());
        return ok();
    }
    if (event == "autoLogin") {
        std::optional<ChatError> e;
        // Here "ok" is an input, not the answer. A "code" is looked at first and makes the log-in
        // fail whatever "ok" says; {"ok":false} alone fails with ServerNotReachable; neither
        // field, or {"ok":true}, means success.
        if (c.has("code")) e = ChatError{static_cast<int>(c["code"].intValue()), c["description"].stringValue()};
        else if (c.has("ok") && !c["ok"].boolValue()) e = ChatError{chaterror::ServerNotReachable, ""};
        chat.autoLogin(e);
        return ok();
    }
    if (event == "reconnect") {
        // A command without "error" hands over an empty optional, which stands for a connection
        // that came back.
        chat.reconnectFinished(errorField(c["error"]));
        return ok();
    }
    if (event == "otherDevice") {
        chat.loginFromOtherDevice();
        return ok();
    }
    if (event == "removed") {
        chat.removedFromServer();
        return ok();
    }
    if (event == "sendsFail") {
        // Leaving "on" out switches the failures on, so the bare event is enough to start them and
        // {"on":false} ends them. The sheet events and the share's "ok" use the same default.
        chat.failNextSends(!c.has("on") || c["on"].boolValue());
        return ok();
    }
    if (event == "receipt") {
        if (c["messageId"].stringValue().empty()) return fail("receipt needs \"messageId\"");
        chat.deliverReadReceipt(c["messageId"].stringValue());
        return ok();
    }
    if (event == "reject") {
        if (c["messageId"].stringValue().empty()) return fail("reject needs \"messageId\"");
        // Without a code the refusal counts as forbidden words. An explicit code is passed on as
        // it is, even 0, because the choice depends on the field being present and not on its
        // value.
        chat.rejectMessage(c["messageId"].stringValue(), c.has("code") ? static_cast<int>(c["code"].intValue())
                                                                : chaterror::MessageForbiddenWords,
                           c["description"].stringValue());
        return ok();
    }
    if (event == "groupLeft" || event == "groupChanged") {
        if (c["group"].stringValue().empty()) return fail(event + " needs \"group\"");
        // Both events carry the subject as well as the id, and a subject left out is sent as an
        // empty text.
        Group g{c["group"].stringValue(), c["subject"].stringValue()};
        if (event == "groupChanged") {
            chat.updateGroup(g);
        } else {
            int reason = c.has("reason") ? static_cast<int>(c["reason"].intValue()) : 0;
            // The range is checked before the cast, because the client should see no enum value
            // outside the three named ones: 2 passes, 3 and -1 are refused. A missing reason
            // counts as 0, removed.
            if (reason < 0 || reason > 2) return fail("\"reason\" is 0 (removed), 1 (destroyed) or 2 (left)");
            chat.leaveGroup(g, static_cast<GroupLeaveReason>(reason));
        }
        return ok();
    }
    if (event == "roomJoined" || event == "roomLeft" || event == "roomKicked") {
        if (c["room"].stringValue().empty()) return fail(event + " needs \"room\"");
        Chatroom room{c["room"].stringValue(), c["subject"].stringValue()};
        // Handled ahead of the occupant check, since a kick concerns the account itself and names
        // no other person. Its reason goes on as a plain number without a range check, unlike a
        // group's.
        if (event == "roomKicked") {
            chat.kickOutOfChatroom(room, static_cast<int>(c["reason"].intValue()));
            return ok();
        }
        if (c["occupant"].stringValue().empty()) return fail(event + " needs \"occupant\"");
        if (event == "roomJoined") chat.chatroomOccupantJoined(room, c["occupant"].stringValue());
        else chat.chatroomOccupantLeft(room, c["occupant"].stringValue());
        return ok();
    }
    if (event == "call") {
        int reason = c.has("reason") ? static_cast<int>(c["reason"].intValue()) : 0;
        // Guards the cast below in the same way as the group reason: 6 is the last value accepted,
        // and a missing reason means 0. The session and the caller are not required and may be
        // empty.
        if (reason < 0 || reason > 6) return fail("\"reason\" is a call state change reason, 0 to 6");
        chat.changeCallStatus(CallSession{c["session"].stringValue(), c["from"].stringValue()},
                              static_cast<CallStatusChangedReason>(reason), errorField(c["error"]));
        return ok();
    }
    if (event == "status") {
        // Reads the client and changes nothing, so a script may ask at any moment, logged in or
        // not.
        Value a = ok();
        a.set("loggedIn", chat.isLoggedIn());
        a.set("account", chat.currentUsername());
        a.set("autoLogin", chat.isAutoLoginEnabled());
        a.set("unread", chat.unreadMessagesCount());
        Value convs = Value::array();
        for (const auto& conv : chat.conversations()) {
            Value v = Value::object({{"chatter", conv->chatter()},
                                     {"unread", conv->unreadMessagesCount()},
                                     {"messages", static_cast<int>(conv->messageCount())}});
            convs.push(v);
        }
        a.set("conversations", convs);
        Value sent = Value::array();
        for (const auto& m : chat.sentMessages()) {
            // Kind and delivery state are sent as the numbers of their enums. Reordering those
            // enums would therefore change what scripts see here without any compile error.
            Value v = Value::object({{"messageId", m->messageId}, {"to", m->to}, {"kind", static_cast<int>(m->kind())},
                                     {"state", static_cast<int>(m->deliveryState)}});
            // Text is added for text messages alone; for other kinds the field is absent and not
            // empty, so a script can tell the two apart.
            if (m->kind() == BodyKind::Text) v.set("text", m->firstBody()->text);
            sent.push(v);
        }
        a.set("sent", sent);
        Value rooms = Value::array();
        for (const auto& r : chat.leftChatrooms()) rooms.push(r);
        a.set("leftChatrooms", rooms);
        return a;
    }
    return unknownEvent(c);
}

Value pushCommand(const Value& c) {
    if (c["event"].stringValue() != "notification") return unknownEvent(c);
    Value payload = objectField(c["payload"]);
    // The payload may come as an object or as JSON text. Anything else was turned into null by
    // objectField and is stopped here, before the application sees it.
    if (!payload.isObject()) return fail("notification needs an object \"payload\"");
    Application::shared().deliverRemoteNotification(payload);
    return ok();
}

// The code as WeChat would write it into its answer: a number as its digits,
// a text as it is, nothing when the command names none (an answer without a
// code, which is no success).
std::optional<std::string> payCode(const Value& errCode) {
    // Null and empty text stay distinct: no errCode gives an empty optional, while "" gives an
    // optional holding an empty string.
    if (errCode.isNull()) return std::nullopt;
    return errCode.stringValue();
}

Value wechatCommand(const Value& c) {
    auto& wx = WeChatClient::shared();
    const std::string event = c["event"].stringValue();
    // Answered before the registration check, so a script can choose whether the page is shown
    // before the program has registered with WeChat.
    if (event == "sheet") {
        wx.setShowsSheet(!c.has("on") || c["on"].boolValue());
        return ok();
    }
    if (event != "pay" && event != "auth") return unknownEvent(c);
    if (!wx.isRegistered()) return fail("WeChat is not registered");
    // An absent errCode is not refused, because an answer without a code is a case worth playing.
    // The log-in code goes over as plain text instead, and is empty when missing.
    bool handled = event == "pay" ? wx.answerPay(payCode(c["errCode"])) : wx.answerAuth(c["code"].stringValue());
    Value a = ok();
    // An answer that was not handled is still "ok" here, and a script has to read "handled" to
    // know. alipayCommand differs: there, an answer no payment was waiting for is a failure.
    a.set("handled", handled);
    return a;
}

Value alipayCommand(const Value& c) {
    if (c["event"].stringValue() == "sheet") {
        AlipayClient::shared().setShowsSheet(!c.has("on") || c["on"].boolValue());
        return ok();
    }
    if (c["event"].stringValue() != "pay") return unknownEvent(c);
    std::string status = c["resultStatus"].stringValue();
    if (status.empty()) return fail("pay needs \"resultStatus\"");
    auto& ali = AlipayClient::shared();
    // Both routes carry the same status, memo and result; "viaApp" chooses which way they go back
    // to the program. Each reports whether a payment took the answer.
    bool answered = c["viaApp"].boolValue()
                        ? ali.answerPaymentThroughApp(status, c["memo"].stringValue(), c["result"].stringValue())
                        : ali.answerPayment(status, c["memo"].stringValue(), c["result"].stringValue());
    return answered ? ok() : fail("no payment is waiting for an answer");
}

Value locationCommand(const Value& c) {
    const std::string event = c["event"].stringValue();
    if (event == "report") {
        // Numbers are insisted on, so a coordinate written as text is refused and a forgotten
        // field cannot turn into a position at zero.
        if (!c["lat"].isNumber() || !c["lng"].isNumber()) return fail("report needs numbers \"lat\" and \"lng\"");
        LocationManager::reportLocation(c["lat"].doubleValue(), c["lng"].doubleValue());
        Value a = ok();
        // Counted after the report, so the number includes the effect of anything the report
        // itself made a manager do.
        a.set("managers", static_cast<int>(LocationManager::updatingManagerCount()));
        return a;
    }
    if (event == "geocode") {
        Placemark p;
        p.country = c["country"].stringValue();
        p.locality = c["locality"].stringValue();
        p.name = c["place"].stringValue();  // "name" is the service's name
        p.isoCountryCode = c["iso"].stringValue();
        // The answer is set for the geocoder to give, as a list of one placemark. Fields left out
        // of the command are empty texts in it.
        Geocoder::setGeocodeAnswer({p});
        return ok();
    }
    if (event == "geocodeFail") {
        Geocoder::failGeocode(c.has("code") ? static_cast<int>(c["code"].intValue()) : 8, "no result");
        return ok();
    }
    if (event == "fail") {
        LocationManager::failLocation(static_cast<int>(c["code"].intValue()),
                                      c["description"].str("location unknown"), c["suggestion"].stringValue());
        return ok();
    }
    if (event == "authorization") {
        const std::string s = c["status"].stringValue();
        // Left without a value on purpose of the chain below: each branch either assigns it or
        // returns, so it is set by the time it is used. Names must match exactly; "Always" is
        // refused.
        AuthorizationStatus st;
        if (s == "always") st = AuthorizationStatus::AuthorizedAlways;
        else if (s == "whenInUse") st = AuthorizationStatus::AuthorizedWhenInUse;
        else if (s == "denied") st = AuthorizationStatus::Denied;
        else if (s == "restricted") st = AuthorizationStatus::Restricted;
        else if (s == "notDetermined") st = AuthorizationStatus::NotDetermined;
        else return fail("authorization needs \"status\": always, whenInUse, denied, restricted or notDetermined");
        LocationManager::setAuthorizationStatus(st);
        return ok();
    }
    return unknownEvent(c);
}

// The microphone's input, the record permission and the proximity sensor.
Value audioCommand(const Value& c) {
    const std::string event = c["event"].stringValue();
    if (event == "source") {
        // A path is looked at first, then a frequency, and a command with neither falls to
        // silence. {"frequency":440} alone plays the tone at amplitude 0.5, and a frequency beside
        // a path is ignored.
        if (c["path"].isString()) {
            if (!AudioInput::useFile(c["path"].stringValue())) return fail("source \"path\" is no 16-bit PCM WAV file");
        } else if (c["frequency"].isNumber()) {
            AudioInput::useTone(c["frequency"].doubleValue(), c.has("amplitude") ? c["amplitude"].doubleValue() : 0.5);
        } else {
            AudioInput::useSilence();
        }
        return ok();
    }
    if (event == "permission") {
        // Sets the stored permission, whereas answerPermission below replies to a request already
        // waiting and fails when there is none.
        const std::string a = c["answer"].stringValue();
        if (a == "granted") AudioSession::shared().setRecordPermission(AudioSession::Permission::Granted);
        else if (a == "denied") AudioSession::shared().setRecordPermission(AudioSession::Permission::Denied);
        else if (a == "ask") AudioSession::shared().setRecordPermission(AudioSession::Permission::Ask);
        else return fail("permission needs \"answer\": granted, denied or ask");
        return ok();
    }
    if (event == "microphone") {
        // Without "present" the event changes nothing and just reports, so it serves as a query as
        // well.
        if (c.has("present")) AudioInput::setAvailable(c["present"].boolValue());
        Value a = ok();
        a.set("present", AudioInput::isAvailable());
        return a;
    }
    if (event == "answerPermission") {
        return AudioSession::shared().answerRecordPermission(c["granted"].boolValue())
                   ? ok()
                   : fail("no permission request is waiting");
    }
    if (event == "proximity") {
        // Support is applied before the reading, so one command with both fields reports to a
        // sensor whose support is already settled. Either may be left out, and with neither the
        // event tells whether anyone is monitoring.
        if (c.has("supported")) ProximitySensor::setSupported(c["supported"].boolValue());
        if (c.has("close")) ProximitySensor::report(c["close"].boolValue());
        Value a = ok();
        a.set("monitoring", ProximitySensor::isMonitoringEnabled());
        return a;
    }
    if (event == "status") {
        Value a = ok();
        a.set("category", AudioSession::shared().category());
        a.set("active", AudioSession::shared().isActive());
        Value played = Value::array();
        for (const auto& p : AudioPlayer::history())
            played.push(Value::object({{"path", p.path}, {"seconds", p.audio.seconds()}, {"finished", p.finished}}));
        a.set("played", played);
        return a;
    }
    return unknownEvent(c);
}

Value simCommand(const Value& c) {
    if (c["event"].stringValue() != "country") return unknownEvent(c);
    Telephony::shared().setIsoCountryCode(c["iso"].stringValue());
    return ok();
}

Value shareCommand(const Value& c) {
    if (c["event"].stringValue() != "complete") return unknownEvent(c);
    // False means no share was open to take the answer, which is an error here, so a script that
    // answers too early finds out.
    bool done = ShareClient::shared().completeShare(!c.has("ok") || c["ok"].boolValue());
    return done ? ok() : fail("no share is waiting for an answer");
}

}  // namespace

// Fixed text that nothing derives from the handlers, so a new event or field has to be added here
// by hand as well as in its branch.
std::string serviceEventHelp() {
    return "Service events ({\"cmd\":\"service\",\"name\":NAME,\"event\":EVENT, fields}):\n"
           "  chat deliver from, kind, text|path|url|lat,lng,address|duration, ext   a message arrives\n"
           "  chat offline messages                    messages kept while offline arrive\n"
           "  chat cmd from, action                    a command message arrives\n"
           "  chat loginFails code, description        the next log-in fails\n"
           "  chat autoLogin ok, code, description     the automatic log-in ends\n"
           "  chat reconnect [error]                   the connection comes back (or fails)\n"
           "  chat otherDevice | removed               the account logged in elsewhere / was removed\n"
           "  chat sendsFail on                        sends fail from now (or no more)\n"
           "  chat receipt messageId                   the peer read a message\n"
           "  chat reject messageId, code, description the server refused a message\n"
           "  chat groupLeft group, [reason 0..2]      the account is out of a group\n"
           "  chat groupChanged group, subject         a group's details changed\n"
           "  chat roomJoined | roomLeft room, occupant   someone came into / left a chat room\n"
           "  chat roomKicked room                     the account was removed from a chat room\n"
           "  chat call [reason 0..6]                  a call's state changed\n"
           "  chat status                              the client's state\n"
           "  push notification payload                a remote notification arrives\n"
           "  wechat pay [errCode] | auth code         WeChat answers a payment (paid only with 0) or a log-in\n"
           "  wechat sheet [on]                        a person answers on WeChat's page (tap its buttons)\n"
           "  alipay pay resultStatus, memo, result, viaApp   Alipay answers a payment\n"
           "  alipay sheet [on]                        a person answers on Alipay's page (tap its buttons)\n"
           "  location report lat, lng                 the device reports where it is\n"
           "  location geocode country, locality, place, iso | geocodeFail [code]\n"
           "  location fail code, description, suggestion | authorization status\n"
           "  audio source path | frequency, amplitude the microphone's sound (a WAV file or a tone)\n"
           "  audio permission answer (granted, denied, ask) | answerPermission granted\n"
           "  audio microphone [present]               the machine has a microphone or none (refused)\n"
           "  audio proximity supported, close | status   a sensor is found by a voice device made after it\n"
           "  sim country iso                          the SIM's country\n"
           "  share complete [ok]                      the other side ends the open share\n";
}

// The names given here are what a command carries in "name". That field is therefore taken in all
// services, and an event that needs a name of its own must use another field, as geocode does with
// "place".
void registerServiceCommands(JsonProtocol& protocol) {
    protocol.registerService("chat", chatCommand);
    protocol.registerService("push", pushCommand);
    protocol.registerService("wechat", wechatCommand);
    protocol.registerService("alipay", alipayCommand);
    protocol.registerService("location", locationCommand);
    protocol.registerService("sim", simCommand);
    protocol.registerService("audio", audioCommand);
    protocol.registerService("share", shareCommand);
}

// The clients outlive a single test, so what one test sets, such as failing sends or a denied
// permission, would carry into the next without this. A service added with state of its own needs
// a line here too.
void resetServicesForTests() {
    ChatClient::shared().resetForTests();
    PushClient::shared().resetForTests();
    ShareClient::shared().resetForTests();
    WeChatClient::shared().resetForTests();
    AlipayClient::shared().resetForTests();
    Telephony::shared().resetForTests();
    LocationManager::resetForTests();
    Geocoder::resetForTests();
    AudioInput::resetForTests();
    AudioSession::shared().resetForTests();
    AudioRecorder::resetForTests();
    AudioPlayer::resetForTests();
    ProximitySensor::resetForTests();
    SystemSound::resetForTests();
    AssetExportSession::resetForTests();
    ImagePickerController::resetLibraryFolders();
}

}  // namespace plat

// The chat screen's answers to notifications that code outside the
// application posts (clearing, leaving a group, call messages, the background,
// calls), its optional delegate, its conversation types, the chat-room and
// picker helpers, and the more panel's call and movie paths.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "chat/ChatFixture.h"
#include "chat/VoiceTestSupport.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/VideoExport.h"
#include "platform/ui/Application.h"

using namespace plat;
using chattest::ChatFixture;

namespace {

// A small QuickTime movie: file type, movie and media boxes.
std::string quickTimeMovie() {
    // A box is a four-byte big-endian length, a four-letter type and the payload, and the length
    // counts its own eight header bytes. The 12 characters of "movie-header" give 20, written as
    // 00 00 00 14.
    auto box = [](const char* type, const std::string& payload) {
        uint32_t n = uint32_t(8 + payload.size());
        std::string b{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
        return b + type + payload;
    };
    // The zero bytes between the two brands are built by count because a literal converted to a
    // string would end at the first of them. The conversion test looks for both the "qt  " brand
    // and the text "moovmovie-header", so these payloads cannot change alone.
    return box("ftyp", std::string("qt  ") + std::string(4, '\0') + "qt  ") + box("moov", "movie-header") +
           box("mdat", std::string(64, '\x5a'));
}

// Adds to the chat fixture a way to post notifications from outside the application, and a
// starting state of two unread messages that most of the clearing, background and call tests build
// on.
class ChatEvents : public ChatFixture {
protected:
    // Goes through the automation command rather than the notification centre directly. The object
    // is left out when null, so observers see a post without one, and settling before the return
    // lets callers check the effects at once.
    Value post(const std::string& name, Value object = Value()) {
        Value c = Value::object({{"cmd", "post"}, {"name", name}});
        if (!object.isNull()) c.set("object", object);
        auto a = command(c);
        EXPECT_TRUE(a["ok"].boolValue()) << a.toJson();
        settle();
        return a;
    }
    // Two messages of the partner, unread, and the chat open on them.
    void openWithTwoMessages() {
        // The messages are filed before the chat opens, so the screen loads them from the store
        // and does not receive them as new arrivals.
        signIn();
        launch();
        fileText(kGuide, "第一条", kT0);
        fileText(kGuide, "第二条", kT0 + 10000);
        openChat();
        // Ten seconds apart, the two messages share one time row: 1 + 2 = 3 rows.
        ASSERT_EQ(rows().size(), 3u);
    }
    // Counts what the client's conversation holds, independent of the rows on the screen, so that
    // a list emptied without its store would be noticed.
    size_t stored() { return chat().conversationForChatter(kGuide)->messageCount(); }
};

// Walks through cancel, confirm and the already empty list in that order, since each step starts
// from what the one before left behind.
TEST_F(ChatEvents, ClearingAsksThenEmptiesTheListAndTheStore) {
    openWithTwoMessages();
    screen->removeAllMessages();
    advance(0);
    auto alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), "提示");
    EXPECT_EQ(alert->alertMessage(), "请确定删除");
    // The buttons are read from the automation layer's picture of the screen, the same names the
    // alert command below presses.
    auto buttons = command(Value::object({{"cmd", "screen"}}))["alert"]["buttons"];
    ASSERT_EQ(buttons.count(), 2u);
    EXPECT_EQ(buttons[0].stringValue(), "取消");
    EXPECT_EQ(buttons[1].stringValue(), "确定");
    shot("chat-clear-alert");

    // Cancelling comes first because it must leave the two messages that the confirmed round then
    // removes.
    ASSERT_TRUE(command(Value::object({{"cmd", "alert"}, {"button", "取消"}}))["ok"].boolValue());
    advance(0.5);
    EXPECT_EQ(rows().size(), 3u) << "cancelled: nothing goes";
    EXPECT_EQ(stored(), 2u);

    screen->removeAllMessages();
    advance(0);
    ASSERT_TRUE(command(Value::object({{"cmd", "alert"}, {"button", "确定"}}))["ok"].boolValue());
    advance(0.5);
    // Rows, loaded messages, the table's own count and the store are checked apart, as each could
    // keep stale entries while the others are empty.
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(screen->messages().empty());
    EXPECT_EQ(screen->tableView->numberOfRowsInSection(0), 0);
    EXPECT_EQ(stored(), 0u);
    // What the store holds, read afresh.
    ChatClient other;
    // A second client signed in to the same account does not share the first one's conversation
    // objects, so leftovers on disk would show here.
    other.login(kMe, "pw", {});
    advance(0);
    auto conversation = other.existingConversation(kGuide);
    // Either a missing conversation or one without messages counts as cleared.
    EXPECT_TRUE(!conversation || conversation->loadAllMessages().empty());

    // An empty list only says so, by the notification or any other road.
    post("RemoveAllMessages", kGuide);
    // The hint appears although this is a one-to-one chat, which the notification does not clear
    // when it holds messages, as the next test shows.
    EXPECT_TRUE(hintShown("消息已经清空"));
    EXPECT_FALSE(shownAlert());
    shot("chat-cleared-hint");
    // The first hint has to be gone before the second attempt, or the check below could pass on
    // the old one.
    advance(2.5);
    screen->removeAllMessages();
    advance(0);
    EXPECT_TRUE(hintShown("消息已经清空"));
    EXPECT_FALSE(shownAlert());

    // The next message starts with a time row again.
    partnerSays("还在吗");
    ASSERT_EQ(rows().size(), 2u);
    EXPECT_TRUE(rows()[0].isTime());
}

// Stacks a group chat on top of the one-to-one chat, so both screens are alive when the
// notification is posted and only the one whose group is named may react.
TEST_F(ChatEvents, TheClearingNotificationActsOnlyInTheGroupItNames) {
    openWithTwoMessages();
    post("RemoveAllMessages", kGuide);
    EXPECT_EQ(rows().size(), 3u) << "a one-to-one chat is not cleared by the notification";
    EXPECT_FALSE(shownAlert());
    EXPECT_EQ(stored(), 2u);

    // A group conversation with two messages of its members.
    auto group = chat().conversationForChatter("group_1", true);
    // Both messages carry the same time, so the group screen shows one time row and two messages.
    // They are added straight to the conversation, with chat type and chatter set by hand because
    // no delivery does it.
    for (const char* text : {"大家好", "明天见"}) {
        auto m = Message::make(Message::newMessageId(), "member_hx", "group_1", {MessageBody::makeText(text)});
        m->chatType = ChatType::GroupChat;
        m->conversationChatter = "group_1";
        m->timestamp = kT0;
        group->addMessage(m);
    }
    // Type 1 opens the chatter as a group.
    auto groupScreen = ChatViewController::initWithChatter("group_1", 1);
    nav->pushViewController(groupScreen, false);
    settle();
    ASSERT_EQ(groupScreen->dataSource().size(), 3u);
    post("RemoveAllMessages", "group_2");
    EXPECT_EQ(groupScreen->dataSource().size(), 3u) << "another group's";
    post("RemoveAllMessages", "group_1");
    EXPECT_TRUE(groupScreen->dataSource().empty());
    EXPECT_EQ(group->messageCount(), 0u);
    EXPECT_FALSE(shownAlert()) << "the notification does not ask";
    EXPECT_EQ(stored(), 2u) << "the one-to-one chat below keeps its messages";
}

// The chat hears the application go under the name the platform posts: a
// recording under way ends as a cancel even where the window's touch did not
// reach the button, and what came while the chat was covered stays unread.
TEST_F(ChatEvents, GoingToTheBackgroundEndsATouchRecordingAndLeavesWhatWasNotSeenUnread) {
    openWithTwoMessages();
    // Switches the bar from typing to voice, which brings up the record button.
    ASSERT_TRUE(tap(ViewQuery::id("styleChangeButton")).ok);
    advance(0.3);
    // Calling the button directly leaves the window unaware of the touch, so the window has none
    // to cancel when the application goes to the background. Only the screen's own handling of the
    // notification can end the recording.
    screen->chatToolBar->recordButton->touchesBegan({10, 10});
    advance(0.5);
    auto indicator = std::dynamic_pointer_cast<DXRecordView>(screen->chatToolBar->recordView);
    ASSERT_TRUE(indicator && indicator->superview());
    ASSERT_TRUE(indicator->isTimerRunning());
    ASSERT_TRUE(IMCDDeviceManager::sharedInstance().isRecording());
    // Hidden behind a call screen, a message arrives unread.
    post("callOutWithChatter", Value::object({{"chatter", kGuide}, {"type", 0}}));
    // The chat is still on top of the navigation stack, but the call has marked it invisible, so
    // the arrival is counted as unread.
    partnerSays("在吗");
    EXPECT_EQ(chat().conversationForChatter(kGuide)->unreadMessagesCount(), 1);

    ASSERT_TRUE(command(Value::object({{"cmd", "background"}}))["ok"].boolValue());
    settle();
    EXPECT_FALSE(indicator->superview()) << "the indicator goes";
    EXPECT_FALSE(indicator->isTimerRunning());
    EXPECT_FALSE(IMCDDeviceManager::sharedInstance().isRecording()) << "the recording ends";
    EXPECT_EQ(chat().conversationForChatter(kGuide)->unreadMessagesCount(), 1) << "never shown, so not read";
    shot("chat-after-background");
    ASSERT_TRUE(command(Value::object({{"cmd", "foreground"}}))["ok"].boolValue());
    settle();
    // The finger lifts only after the return; by then the recording was cancelled, so there is
    // nothing left to send.
    screen->chatToolBar->recordButton->touchesEnded({10, 10});
    settle();
    EXPECT_TRUE(chat().sentMessages().empty()) << "the release after the return sends nothing";
    // Closing the call screen makes the chat visible again, and that is the moment the waiting
    // message is read.
    post("callControllerClose");
    EXPECT_EQ(chat().conversationForChatter(kGuide)->unreadMessagesCount(), 0) << "read once the chat shows again";
}

// Runs the same round for the audio and the video action, which differ only in the type number
// they put in the notification: 0 for audio, 1 for video.
TEST_F(ChatEvents, CallsHideTheScreenUntilTheCallScreenCloses) {
    openWithTwoMessages();
    struct Case {
        void (ChatViewController::*action)(DXChatBarMoreView&);
        int type;
    };
    for (const Case& c : {Case{&ChatViewController::moreViewAudioCallAction, 0},
                          Case{&ChatViewController::moreViewVideoCallAction, 1}}) {
        std::vector<Value> heard;
        auto owner = std::make_shared<int>(0);
        // The observer writes into a vector that lives for one round only, so it must be removed
        // at the end of the round. That also keeps each round's count at one.
        NotificationCenter::defaultCenter().addObserver(owner, "callOutWithChatter",
                                                        [&](const Notification& n) { heard.push_back(n.object); });
        // The keyboard is raised first; otherwise its absence after the call would prove nothing.
        ASSERT_TRUE(tapOn(screen->chatToolBar->inputTextView));
        advance(0.3);
        ASSERT_TRUE(screen->chatToolBar->inputTextView->isFirstResponder());
        auto more = std::dynamic_pointer_cast<DXChatBarMoreView>(screen->chatToolBar->moreView);
        ((*screen).*c.action)(*more);
        advance(0.3);
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].toJson(), Value::object({{"chatter", kGuide}, {"type", c.type}}).toJson());
        EXPECT_FALSE(screen->chatToolBar->inputTextView->isFirstResponder()) << "the keyboard goes";
        EXPECT_TRUE(screen->isInvisible);

        // The answer to the delivery carries the new message's id, which is then looked up among
        // the acknowledgements the client has sent.
        auto arrived = partnerSays("通话中")["messageId"].stringValue();
        EXPECT_EQ(std::count(chat().readAcks().begin(), chat().readAcks().end(), arrived), 0)
            << "not acknowledged while the call screen covers the chat";
        post("callControllerClose");
        EXPECT_FALSE(screen->isInvisible);
        // A count of exactly one also rules out a second acknowledgement for the same message.
        EXPECT_EQ(std::count(chat().readAcks().begin(), chat().readAcks().end(), arrived), 1);
        NotificationCenter::defaultCenter().removeObserver(owner.get());
    }
}

// The notification carries only a message id; the screen has to look the message up in the store
// and append it.
TEST_F(ChatEvents, ACallMessageFiledElsewhereJoinsTheListOnce) {
    openWithTwoMessages();
    // The last argument files it as the own account's message. At 20 s after the first message it
    // falls under the existing time row, so the list grows from 3 rows to 4 and not to 5.
    auto call = file(kGuide, MessageBody::makeText("语音通话 00:42"), kT0 + 20000, false);
    EXPECT_EQ(rows().size(), 3u) << "filed without telling the screen";
    post("insertCallMessage", call->messageId);
    ASSERT_EQ(rows().size(), 4u);
    EXPECT_EQ(lastModel()->messageId(), call->messageId);
    // Neither an id already in the list nor one the store does not know adds a row.
    post("insertCallMessage", call->messageId);
    post("insertCallMessage", "no-such-message");
    EXPECT_EQ(rows().size(), 4u);
}

// The second half checks lifetime: once the screen is popped and the fixture's reference dropped,
// no observer may keep it alive or remain registered.
TEST_F(ChatEvents, ExitGroupLeavesTheScreenAndAGoneScreenHearsNothing) {
    openWithTwoMessages();
    post("ExitGroup");
    advance(0.5);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    // The weak pointer sees whether any owner is left after the reset below, such as a callback
    // that captured the screen strongly.
    std::weak_ptr<ChatViewController> gone = screen;
    screen.reset();
    advance(0.5);
    ASSERT_TRUE(gone.expired());
    // Each name is posted as well as counted, so a callback left behind would also run against the
    // destroyed screen here.
    for (const char* name : {"RemoveAllMessages", "ExitGroup", "insertCallMessage",
                             kApplicationDidEnterBackgroundNotification, kApplicationDidBecomeActiveNotification,
                             "callOutWithChatter", "callControllerClose"}) {
        post(name);
        EXPECT_EQ(NotificationCenter::defaultCenter().observerCount(name), 0u) << name;
    }
}

// A delegate that names some accounts and offers avatars or not.
struct Namer : ChatViewControllerDelegate {
    // Switched during the test to show that avatars are asked for as each new message gets its
    // row.
    bool avatars = true;
    std::optional<std::string> nickNameWithChatter(const std::string& chatter) override {
        // Other accounts get no name, which makes the row fall back to the account itself.
        if (chatter == "guide_hx") return std::string("小李");
        return std::nullopt;
    }
    std::optional<std::string> avatarWithChatter(const std::string& chatter) override {
        if (!avatars) return std::nullopt;
        return "http://pictures.test/" + chatter + ".png";
    }
};

TEST_F(ChatEvents, TheOptionalDelegateNamesRowsAndGivesAvatars) {
    signIn();
    launch();
    fileText(kGuide, "你好", kT0);
    file(kGuide, MessageBody::makeText("你好呀"), kT0 + 1000, false);
    auto namer = std::make_shared<Namer>();
    // The screen is built by hand so that the delegate is set before the push.
    screen = ChatViewController::initWithChatter(kGuide, false);
    screen->delelgate = namer;
    nav->pushViewController(screen, false);
    settle();
    ASSERT_EQ(rows().size(), 3u);
    EXPECT_EQ(rows()[1].model->nickName, "小李");
    EXPECT_EQ(rows()[1].model->headImageURL, "http://pictures.test/guide_hx.png");
    EXPECT_EQ(rows()[2].model->nickName, kMe) << "no name offered: the account";
    EXPECT_EQ(rows()[2].model->headImageURL, "http://pictures.test/me_hx.png");

    namer->avatars = false;
    partnerSays("新消息");
    EXPECT_EQ(lastModel()->nickName, "小李");
    EXPECT_EQ(lastModel()->headImageURL, "") << "avatars not offered";
    // This was the last strong reference. The screen does not own its delegate, so the next
    // message finds none and shows the plain account.
    namer.reset();
    partnerSays("又一条");
    EXPECT_EQ(lastModel()->nickName, kGuide) << "without a delegate: the account";
}

// Any type but 0 among these counts as a group, yet the message type follows only for 1 and 2;
// type 5 is a group whose messages still go out as type 0.
TEST_F(ChatEvents, ConversationTypesAndTheirMessageTypes) {
    signIn();
    struct Case {
        int type;
        bool group;
        int messageType;
    };
    for (const Case& c : {Case{0, false, 0}, Case{1, true, 1}, Case{2, true, 2}, Case{5, true, 0}}) {
        std::string partner = "partner_" + std::to_string(c.type);
        fileText(partner, "未读", kT0);
        ASSERT_EQ(chat().conversationForChatter(partner)->unreadMessagesCount(), 1);
        // The screen is created but never pushed, so the unread count drops through creation
        // alone.
        auto s = ChatViewController::initWithChatter(partner, c.type);
        EXPECT_EQ(s->conversationType, c.type);
        EXPECT_EQ(s->isChatGroup(), c.group) << c.type;
        EXPECT_EQ(s->messageType(), c.messageType) << c.type;
        EXPECT_EQ(s->conversation()->unreadMessagesCount(), 0) << "all read on creation";
    }
    // The flag form of the call maps onto the types: false is 0 and true is 1.
    EXPECT_FALSE(ChatViewController::initWithChatter("partner_b", false)->isChatGroup());
    EXPECT_EQ(ChatViewController::initWithChatter("partner_c", true)->conversationType, 1);
}

// Leaving removes the conversation only when it holds no messages, so opening a chat without
// writing leaves no empty entry behind.
TEST_F(ChatEvents, BackDropsAnEmptyConversationOnly) {
    signIn();
    openChat();
    screen->back();
    advance(0.5);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_FALSE(chat().existingConversation(kGuide)) << "empty: removed";

    fileText(kGuide, "留着", kT0);
    openChat();
    screen->back();
    advance(0.5);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    ASSERT_TRUE(chat().existingConversation(kGuide));
    EXPECT_EQ(chat().existingConversation(kGuide)->messageCount(), 1u);
}

// The rooms are kept in the user defaults as one object per account, with the account at the end
// of the key and room ids mapped to names.
TEST_F(ChatEvents, JoinedRoomsAreRememberedPerOwnAccount) {
    signIn();
    openChat();
    screen->saveChatroom({"room_1", "东京自由行"});
    // A room without a name is stored under its id as name, so room_2 maps to "room_2".
    screen->saveChatroom({"room_2", ""});
    EXPECT_EQ(UserDefaults::standard().objectForKey("OnceJoinedChatrooms_me_hx").toJson(),
              Value::object({{"room_1", "东京自由行"}, {"room_2", "room_2"}}).toJson());
    chat().logoff(false);
    advance(0);
    screen->saveChatroom({"room_3", "大阪"});
    // Signed out, the account part would be empty; no object may appear under the bare prefix.
    EXPECT_FALSE(UserDefaults::standard().objectForKey("OnceJoinedChatrooms_").isObject()) << "no own account";
}

TEST_F(ChatEvents, HidingThePickerAndTheContactsEndPickingAndTyping) {
    signIn();
    openChat();
    auto more = std::dynamic_pointer_cast<DXChatBarMoreView>(screen->chatToolBar->moreView);
    // Presenting the picker marks the chat invisible, as a call does, and hiding it must undo
    // both.
    screen->moreViewPhotoAction(*more);
    advance(0.5);
    ASSERT_TRUE(screen->imagePicker()->presentingViewController());
    EXPECT_TRUE(screen->isInvisible);
    screen->hideImagePicker();
    advance(0.5);
    EXPECT_FALSE(screen->imagePicker()->presentingViewController());
    EXPECT_FALSE(screen->isInvisible);

    ASSERT_TRUE(tapOn(screen->chatToolBar->inputTextView));
    advance(0.3);
    ASSERT_TRUE(screen->chatToolBar->inputTextView->isFirstResponder());
    screen->showRoomContact();
    EXPECT_FALSE(screen->chatToolBar->inputTextView->isFirstResponder());
}

// Follows a movie from the picker through the export to the sent message, then repeats it with a
// file that cannot be exported.
TEST_F(ChatEvents, APickedMovieGoesOutAsAnMpeg4VideoAndItsCopyIsDeleted) {
    signIn();
    openChat();
    std::string movie = dataDir->path() + "/trip.MOV";
    voicetest::writeAll(movie, quickTimeMovie());
    auto more = std::dynamic_pointer_cast<DXChatBarMoreView>(screen->chatToolBar->moreView);
    screen->moreViewPhotoAction(*more);
    advance(0.5);
    auto picker = screen->imagePicker();
    // The photo action offers images only, so the movie is refused until the test widens the types
    // by hand.
    EXPECT_EQ(picker->mediaTypes, std::vector<std::string>{kMediaTypeImage});
    std::string error;
    EXPECT_FALSE(picker->pickMovieFile(movie, error)) << "the chat offers still pictures only";

    // Where movies are offered, a picked one is exported and sent.
    picker->mediaTypes = {kMediaTypeImage, kMediaTypeMovie};
    ASSERT_TRUE(picker->pickMovieFile(movie, error)) << error;
    advance(0.5);
    idle();
    ASSERT_EQ(chat().sentMessages().size(), 1u);
    const MessageBody& body = *chat().sentMessages()[0]->firstBody();
    EXPECT_EQ(body.kind, BodyKind::Video);
    EXPECT_EQ(body.displayName, "video.mp4");
    // The .MOV was picked, so the new extension shows that the exported file is sent and not the
    // original.
    EXPECT_EQ(std::filesystem::path(body.localPath).extension(), ".mp4");
    EXPECT_TRUE(chat().sentMessages()[0]->ext["user"].isObject()) << "the sender's record goes with it";
    auto exports = AssetExportSession::history();
    ASSERT_EQ(exports.size(), 1u);
    EXPECT_EQ(exports[0].preset, AssetExportSession::kPresetHighestQuality);
    EXPECT_EQ(exports[0].fileType, AssetExportSession::kFileTypeMPEG4);
    EXPECT_TRUE(exports[0].optimizedForNetwork);
    // The export reads from a copy the picker made, not from the path that was picked; the two
    // checks tell these files apart.
    EXPECT_FALSE(fileExists(exports[0].source)) << "the picker's copy is deleted";
    EXPECT_TRUE(fileExists(movie)) << "the person's own file stays";
    EXPECT_FALSE(UserDefaults::standard().objectForKey("isShowPicker").boolValue());
    EXPECT_FALSE(screen->isInvisible);
    // Type 3 is the model's number for a video row.
    EXPECT_EQ(lastModel()->type, 3);

    // A file that is no movie is not exported and nothing is sent.
    std::string notMovie = dataDir->path() + "/notes.MOV";
    voicetest::writeAll(notMovie, "just some text");
    // The first pick ended the picker's presentation, so it is opened again; the offered types are
    // set after that.
    screen->moreViewPhotoAction(*more);
    advance(0.5);
    picker->mediaTypes = {kMediaTypeMovie};
    // The picker itself accepts this file. The refusal comes later, at the export, so both counts
    // stay at the one from the first movie.
    ASSERT_TRUE(picker->pickMovieFile(notMovie, error)) << error;
    advance(0.5);
    EXPECT_EQ(chat().sentMessages().size(), 1u);
    EXPECT_EQ(AssetExportSession::history().size(), 1u);
}

TEST_F(ChatEvents, ConvertingAMovieWritesAnMpeg4FileBesideIt) {
    signIn();
    openChat();
    std::string movie = dataDir->path() + "/clip.MOV";
    voicetest::writeAll(movie, quickTimeMovie());
    auto mp4 = screen->convert2Mp4(movie);
    ASSERT_TRUE(mp4);
    // The target keeps folder and base name and changes only the extension.
    EXPECT_EQ(*mp4, dataDir->path() + "/clip.mp4");
    std::string out = voicetest::readAll(*mp4);
    // The first four bytes are the box length, so the type starts at offset 4 and the brand
    // follows it at once.
    EXPECT_EQ(out.substr(4, 8), "ftypmp42");
    EXPECT_NE(out.find("moovmovie-header"), std::string::npos) << "the movie's own boxes follow";
    EXPECT_EQ(out.find("qt  "), std::string::npos) << "the QuickTime file type is replaced";
    // The file written by the first call is now in the way, and the call gives no path.
    EXPECT_FALSE(screen->convert2Mp4(movie)) << "an existing target is not written over";
    std::string text = dataDir->path() + "/clip.txt";
    voicetest::writeAll(text, "no movie");
    EXPECT_FALSE(screen->convert2Mp4(text));
    EXPECT_FALSE(screen->convert2Mp4(dataDir->path() + "/missing.MOV"));
}

// Covers the three states of the microphone permission, then checks that a refusal stops a
// recording before anything starts.
TEST_F(ChatEvents, RecordingAsksForThePermissionFirst) {
    signIn();
    openChat();
    struct Case {
        const char* answer;
        bool canRecord;
    };
    // An undecided permission counts as able to record while the request is put to the person. The
    // single pending request afterwards shows that the two decided answers asked nothing.
    for (const Case& c : {Case{"granted", true}, Case{"denied", false}, Case{"ask", true}}) {
        service("audio", "permission", Value::object({{"answer", c.answer}}));
        EXPECT_EQ(screen->canRecord(), c.canRecord) << c.answer;
    }
    EXPECT_EQ(AudioSession::shared().pendingPermissionRequests(), 1u) << "the undecided one is asked";

    // Refused: a recording does not start.
    service("audio", "permission", Value::object({{"answer", "denied"}}));
    // Called as the record button would, with permission refused: neither the device nor the
    // indicator may start.
    screen->didStartRecordingVoiceAction(screen->chatToolBar->recordView);
    EXPECT_FALSE(IMCDDeviceManager::sharedInstance().isRecording());
    EXPECT_FALSE(screen->chatToolBar->recordView->superview());
}

TEST_F(ChatEvents, AnInterruptionEndsRecordingAndPlaybackAndMarksAllRead) {
    signIn();
    // The sensor has to be present before playback begins, since the test expects the playing
    // voice to switch its monitoring on.
    fitProximitySensor();
    openChat();
    // A fatal failure inside the helper would end only the helper; the wrapper stops this test
    // too.
    ASSERT_NO_FATAL_FAILURE(playPartnersVoice());
    auto& device = IMCDDeviceManager::sharedInstance();
    ASSERT_TRUE(MessageReadManager::defaultManager().audioMessageModel);
    ASSERT_TRUE(ProximitySensor::isMonitoringEnabled());
    // Filed straight into the conversation, the message stays unread even though the chat is open,
    // which gives the interruption something to mark.
    fileText(kGuide, "未读", kT0);
    ASSERT_EQ(chat().conversationForChatter(kGuide)->unreadMessagesCount(), 1);

    // One call has to undo all that playback set up: the player, the audio category, the sensor,
    // the delegate and the shared record of the playing message.
    screen->didInterruptionRecordAudio();
    EXPECT_FALSE(device.isPlaying());
    EXPECT_EQ(AudioSession::shared().category(), AudioSession::kAmbient);
    EXPECT_FALSE(ProximitySensor::isMonitoringEnabled());
    EXPECT_FALSE(device.delegate()) << "the screen no longer hears the sensor";
    EXPECT_FALSE(MessageReadManager::defaultManager().audioMessageModel);
    EXPECT_EQ(chat().conversationForChatter(kGuide)->unreadMessagesCount(), 0);
    // The row is redrawn on the next turn, so its cell is looked at only after that.
    advance(0);
    EXPECT_FALSE(cellOf(lastRow())->messageModel->isPlaying) << "the row no longer shows it playing";
}

}  // namespace

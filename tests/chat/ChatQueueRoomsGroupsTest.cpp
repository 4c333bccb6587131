// The chat screen's message queue (rows are formatted there, the table
// changes on the main thread, the driver's idle waits for it), the messaging
// client's account, group, chat-room and call events as the screen takes
// them, and the end of a chat-room conversation.

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "chat/ChatFixture.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/Audio.h"
#include "platform/media/ImagePicker.h"

using namespace plat;
using chattest::ChatFixture;

namespace {

// Runs a chat screen against events fed to the chat service as commands and reads the outcome from
// its rows, titles, hints, navigation stack and stored conversations. The first fixture can block
// the screen's message queue behind a gate, so a test sees the moment between a message's arrival
// and its row. The second pushes group and room conversations on top of the navigation stack and
// sends them membership and call events. A held queue has to be opened before a test waits for
// idle, because the idle wait includes that queue.
class ChatQueue : public ChatFixture {
protected:
    void TearDown() override {
        // A held queue would hold the screen's end.
        open();
        ChatFixture::TearDown();
    }
    // Holds the screen's message queue: what is given to it meanwhile waits.
    void hold() {
        // The task gets its own shared pointer, so it stays bound to this gate and keeps it alive
        // even after a test puts a new one in gate_.
        auto gate = gate_;
        screen->messageQueue->async([gate] {
            std::unique_lock<std::mutex> lock(gate->mu);
            // The predicate covers both orders: if open() ran before the queue reached this task,
            // the wait returns at once, and a spurious wake-up goes back to waiting.
            gate->cv.wait(lock, [&] { return gate->open; });
        });
    }
    void open() {
        {
            // The flag changes under the mutex, so the change cannot fall between the waiter's
            // check and its going to sleep, which would lose the notification.
            std::lock_guard<std::mutex> lock(gate_->mu);
            gate_->open = true;
        }
        gate_->cv.notify_all();
    }
    // The partner's text, delivered without waiting for the screen.
    void deliverNow(const std::string& text) {
        // The answer is checked here, but a failed ASSERT leaves just this helper; the test that
        // called it runs on.
        auto a = command(Value::object({{"cmd", "service"}, {"name", "chat"}, {"event", "deliver"}, {"from", kGuide},
                                        {"text", text}}));
        ASSERT_TRUE(a["ok"].boolValue()) << a.toJson();
        advance(0);
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        // Time rows carry no model and are skipped, so the result lists message contents alone, in
        // row order. Compare rows().size() where time rows matter.
        for (const auto& r : screen->dataSource())
            if (r.model) out.push_back(r.model->content);
        return out;
    }
    size_t tableRows() const { return size_t(screen->tableView->numberOfRowsInSection(0)); }

    struct Gate {
        std::mutex mu;
        std::condition_variable cv;
        // Guarded by mu. It goes from false to true and is not set back, so holding the queue a
        // second time takes a new Gate.
        bool open = false;
    };
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

TEST_F(ChatQueue, RowsWaitForTheQueueAndTheDriversIdleWaitsWithThem) {
    signIn();
    launch();
    fileText(kGuide, "第一条", kT0);
    openChat();
    ASSERT_EQ(texts(), std::vector<std::string>{"第一条"});

    hold();
    deliverNow("第二条");
    // A full second passes with the gate shut, so the missing row below is due to the held queue
    // and not to too little time.
    advance(1);
    EXPECT_EQ(screen->messages().size(), 2u) << "the message is the screen's at once";
    EXPECT_EQ(texts(), std::vector<std::string>{"第一条"}) << "its row waits for the queue";
    EXPECT_EQ(tableRows(), rows().size()) << "the table shows what the rows hold";

    open();
    // Nothing advances the screen between open() and this command, so the new row can be there
    // only because idle itself waited for the queue and the table change. Sent before open(), it
    // would wait on a shut gate.
    auto a = command(Value::object({{"cmd", "idle"}}));
    ASSERT_TRUE(a["ok"].boolValue()) << a.toJson();
    EXPECT_EQ(texts(), (std::vector<std::string>{"第一条", "第二条"}));
    EXPECT_EQ(tableRows(), rows().size());
    EXPECT_TRUE(rows()[0].isTime());
}

TEST_F(ChatQueue, WhatIsDeletedOrClearedWhileTheQueueFormatsStaysGone) {
    signIn();
    launch();
    fileText(kGuide, "第一条", kT0);
    fileText(kGuide, "第二条", kT0 + 10000);
    openChat();
    // One time row and two messages: the second, stamped 10000 after the first, gets no time row
    // of its own. That puts 第二条 at index 2, the row whose menu is opened below.
    ASSERT_EQ(rows().size(), 3u);

    // A rebuild waits on the queue while the person deletes the last message.
    hold();
    NotificationCenter::defaultCenter().post("UIApplicationDidBecomeActiveNotification");
    advance(0);
    ASSERT_TRUE(screen->showMenuForRow(2));
    ASSERT_TRUE(driver().tap(ViewQuery::text("删除")).ok);
    advance(0);
    // The deletion does not wait for the queue: three rows become two, the time row and 第一条, while
    // the rebuild is still held.
    EXPECT_EQ(rows().size(), 2u);
    open();
    idle();
    EXPECT_EQ(texts(), std::vector<std::string>{"第一条"}) << "the rebuilt rows leave the deleted message out";
    // The stored conversation is checked as well as the rows, since a row could vanish while its
    // message stayed in the store.
    EXPECT_EQ(chat().conversationForChatter(kGuide)->messageCount(), 1u);

    // A message arrives while the queue is held; the person clears the chat.
    gate_ = std::make_shared<Gate>();
    // Held before the delivery, so the formatting of 第三条 is still pending when the chat is cleared
    // and must not bring its row back afterwards.
    hold();
    deliverNow("第三条");
    screen->removeAllMessages();
    advance(0.5);
    // The clearing asks for confirmation first; pressing 确定 in the alert lets it go ahead, still
    // with the gate shut.
    auto ok = command(Value::object({{"cmd", "alert"}, {"button", "确定"}}));
    ASSERT_TRUE(ok["ok"].boolValue()) << ok.toJson();
    open();
    idle();
    EXPECT_TRUE(rows().empty()) << "no row of a cleared message, and no time row left alone";
    EXPECT_EQ(tableRows(), 0u);

    // The next message starts with a time row: the clearing reset the mark in turn.
    partnerSays("第四条");
    ASSERT_EQ(rows().size(), 2u);
    EXPECT_TRUE(rows()[0].isTime());
}

// The order of mediaTypes decides: movie first means one stop, so {movie, image} gives 1, while
// {image, movie} gives 0 although it contains movie too. Both account events, otherDevice and
// removed, are tried with each outcome.
TEST_F(ChatQueue, AccountEventsStopTheCameraOnlyWhenItIsSetUpForMovies) {
    signIn();
    openChat();
    auto picker = screen->imagePicker();
    struct Case {
        std::vector<std::string> mediaTypes;
        const char* event;
        int stops;
    };
    const Case cases[] = {
        {{kMediaTypeMovie, kMediaTypeImage}, "otherDevice", 1},
        {{kMediaTypeMovie}, "removed", 1},
        {{kMediaTypeImage, kMediaTypeMovie}, "otherDevice", 0},
        {{kMediaTypeImage}, "removed", 0},
    };
    for (const auto& c : cases) {
        picker->mediaTypes = c.mediaTypes;
        // One picker serves all the cases and its counter keeps growing, so each case measures the
        // difference from its own starting value.
        int before = picker->videoCaptureStops();
        service("chat", c.event);
        EXPECT_EQ(picker->videoCaptureStops() - before, c.stops) << c.event << " " << c.mediaTypes.front();
    }
}

class ChatGroupsAndRooms : public ChatFixture {
protected:
    // Pushes onto the existing stack and launches only when there is no root yet, so a screen
    // opened earlier stays below the new one. The tests pass type 1 for a group and 2 for a chat
    // room.
    std::shared_ptr<ChatViewController> pushConversation(const std::string& account, int type) {
        if (!root) launch();
        auto s = ChatViewController::initWithChatter(account, type);
        nav->pushViewController(s, false);
        settle();
        return s;
    }
    Value status() { return command(Value::object({{"cmd", "service"}, {"name", "chat"}, {"event", "status"}})); }
};

TEST_F(ChatGroupsAndRooms, AGroupTakesItsNewSubjectAndLeavesWhenTheGroupIsLeft) {
    signIn();
    openChat();
    // A one-to-one chat whose partner shares a group's name takes neither event.
    service("chat", "groupChanged", Value::object({{"group", kGuide}, {"subject", "京都行"}}));
    service("chat", "groupLeft", Value::object({{"group", kGuide}}));
    advance(0.5);
    EXPECT_EQ(screen->titleLab->text(), "李导游");
    EXPECT_EQ(nav->topViewController(), screen);

    auto group = pushConversation("group_1", 1);
    service("chat", "groupChanged", Value::object({{"group", "group_2"}, {"subject", "别的群"}}));
    // The title is still empty here, which shows that the event for group_2 did not reach this
    // screen; the matching event then fills it.
    EXPECT_EQ(group->titleLab->text(), "") << "another group's change";
    service("chat", "groupChanged", Value::object({{"group", "group_1"}, {"subject", "京都行"}}));
    EXPECT_EQ(group->titleLab->text(), "京都行");
    shot("chat-group-subject");

    // Something the group screen pushed goes with it.
    nav->pushViewController(std::make_shared<ViewController>(), false);
    advance(0.5);
    service("chat", "groupLeft", Value::object({{"group", "group_2"}}));
    // Root, one-to-one chat, group and the plain controller on top: four, so leaving group_2
    // popped nothing.
    EXPECT_EQ(nav->viewControllers().size(), 4u);
    service("chat", "groupLeft", Value::object({{"group", "group_1"}, {"reason", 1}}));
    advance(0.5);
    // Two controllers go at once, from four down to two. Popping just the top one would have left
    // the group's screen showing.
    EXPECT_EQ(nav->topViewController(), screen) << "back to the screen below the group";
}

TEST_F(ChatGroupsAndRooms, RoomHintsAndARemovalThatLeavesTheScreenAndKeepsTheRoom) {
    signIn();
    fileText("room_1", "房间里的话", kT0);
    auto room = pushConversation("room_1", 2);
    service("chat", "roomJoined", Value::object({{"room", "room_1"}, {"occupant", "小王"}}));
    EXPECT_TRUE(hintShown("“小王”加入了聊天室“room_1”"));
    service("chat", "roomLeft", Value::object({{"room", "room_1"}, {"occupant", "小王"}}));
    EXPECT_TRUE(hintShown("“小王”离开了聊天室“room_1”"));
    shot("chat-room-hints");

    service("chat", "roomKicked", Value::object({{"room", "room_9"}}));
    advance(0.5);
    // The flag and the stack are both checked, because a removal from room_9 must neither mark
    // this screen nor close it.
    EXPECT_FALSE(room->isKicked) << "another room";
    EXPECT_EQ(nav->topViewController(), room);
    service("chat", "roomKicked", Value::object({{"room", "room_1"}}));
    EXPECT_TRUE(room->isKicked);
    EXPECT_TRUE(hintShown("你已被移出聊天室“room_1”"));
    advance(0.5);
    // Only the root remains, as this test opened no other chat below the room.
    EXPECT_EQ(nav->viewControllers().size(), 1u);

    // The leaving of a room is tied to the end of its screen, so the test gives up its own
    // reference and uses a weak one to prove the screen is really gone. Reading the status before
    // that would prove nothing.
    std::weak_ptr<ChatViewController> gone = room;
    room.reset();
    advance(0.5);
    ASSERT_TRUE(gone.expired());
    EXPECT_EQ(status()["leftChatrooms"].count(), 0u) << "a removed account does not leave again";
    ASSERT_TRUE(chat().existingConversation("room_1"));
    EXPECT_EQ(chat().existingConversation("room_1")->messageCount(), 1u);
}

TEST_F(ChatGroupsAndRooms, ARoomScreenThatEndsLeavesTheRoomAndDropsItsMessages) {
    signIn();
    fileText("room_2", "第一句", kT0);
    fileText("room_2", "第二句", kT0 + 1000);
    auto room = pushConversation("room_2", 2);
    ASSERT_EQ(room->messages().size(), 2u);
    // The pop takes the screen off the stack, but it lives on until room.reset() below drops the
    // test's reference.
    nav->popViewControllerAnimated(false);
    std::weak_ptr<ChatViewController> gone = room;
    room.reset();
    advance(0.5);
    ASSERT_TRUE(gone.expired());
    Value left = status()["leftChatrooms"];
    ASSERT_EQ(left.count(), 1u);
    EXPECT_EQ(left[0].stringValue(), "room_2");
    // Asked before conversationForChatter, which hands back a usable conversation even when none
    // exists and so could not show that the old one was dropped.
    EXPECT_FALSE(chat().existingConversation("room_2"));
    EXPECT_TRUE(chat().conversationForChatter("room_2")->loadAllMessages().empty()) << "its messages are gone too";

    // A one-to-one chat's end leaves nothing.
    openChat();
    nav->popViewControllerAnimated(false);
    screen.reset();
    advance(0.5);
    // The count still includes room_2 from above, so staying at 1 means the one-to-one chat added
    // no entry.
    EXPECT_EQ(status()["leftChatrooms"].count(), 1u);
}

TEST_F(ChatGroupsAndRooms, ACallStateChangeWithoutReasonStopsTheVoicePlaying) {
    signIn();
    fitProximitySensor();
    openChat();
    // A fatal failure inside the helper would end only the helper; this wrapper ends the test too,
    // so the checks below start from a voice that is playing.
    ASSERT_NO_FATAL_FAILURE(playPartnersVoice());
    auto& device = IMCDDeviceManager::sharedInstance();
    service("chat", "call", Value::object({{"reason", 3}}));
    EXPECT_TRUE(device.isPlaying()) << "a hang-up of a call leaves the voice playing";

    service("chat", "call");
    // Playback leaves traces in four places, checked in turn: the audio device, the proximity
    // monitoring, the read manager's current message and the row's own model. One left behind
    // would keep the screen acting as if the voice still played.
    EXPECT_FALSE(device.isPlaying());
    EXPECT_FALSE(ProximitySensor::isMonitoringEnabled());
    EXPECT_FALSE(MessageReadManager::defaultManager().audioMessageModel);
    EXPECT_FALSE(cellOf(lastRow())->messageModel->isPlaying);
    // Nothing playing: the same change does nothing more.
    service("chat", "call");
    EXPECT_FALSE(device.isPlaying());

    // Sent through command() because the refusal itself is the result under test: reason 9 is not
    // accepted.
    auto bad = command(Value::object({{"cmd", "service"}, {"name", "chat"}, {"event", "call"}, {"reason", 9}}));
    EXPECT_FALSE(bad["ok"].boolValue());
}

TEST_F(ChatGroupsAndRooms, AVoiceRowPlaysItsMessagesOwnVoiceBody) {
    signIn();
    openChat();
    partnerSays("先说一句");
    EXPECT_EQ(lastModel()->chatVoice(), nullptr) << "a text has none";
    std::string wav = dataDir->path() + "/v0.wav", amr = dataDir->path() + "/v.amr";
    ASSERT_TRUE(writeWavFile(wav, makeTone(440, 2.0)));
    ASSERT_EQ(IMVoiceConverter::wavToAmr(wav, amr), 0);
    // Kind 5 arrives as a model of type 5, the voice row. The stated duration of 2 matches the two
    // seconds of tone converted above.
    service("chat", "deliver", Value::object({{"from", kGuide}, {"kind", 5}, {"path", amr}, {"duration", 2}}));
    auto model = lastModel();
    ASSERT_EQ(model->type, 5);
    ASSERT_TRUE(model->chatVoice());
    EXPECT_EQ(model->chatVoice(), model->message->firstBody()) << "the message's body itself";
    EXPECT_FALSE(model->chatVoice()->localPath.empty()) << "fetched into the client's files";
    ASSERT_TRUE(tapOn(cellOf(lastRow())->bubbleView));
    idle();
    advance(0);
    const auto& played = AudioPlayer::history();
    ASSERT_FALSE(played.empty());
    // Stems are compared instead of whole paths, so the player may be given a converted copy:
    // x.amr and x.wav both have the stem x.
    EXPECT_EQ(std::filesystem::path(played.back().path).stem(),
              std::filesystem::path(model->chatVoice()->localPath).stem());
}

}  // namespace

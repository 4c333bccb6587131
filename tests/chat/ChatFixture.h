/*
 * Gives chat tests a scripted server, clean shared objects and a way to play both sides of a
 * conversation. Tests call openChat first, since the helpers that read rows, cells or the input
 * field go through the screen it stores. The partner's messages travel as JSON commands through
 * the protocol object, and the person's own actions go through the driver as taps and typing. Both
 * end in settle, so a test can look at the rows or the window right after a helper returns. Shared
 * objects are reset before and after each test because they outlive the fixture.
 */
#pragma once
// The chat screen on a fresh device: signed in, the messaging client logged
// in, the screen pushed on the root screen's stack; the other side is played
// through the automation layer's service commands.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "chat/ChatViewController.h"
#include "chat/IMCDDeviceManager.h"
#include "chat/IMChatViewCell.h"
#include "chat/IMVoiceConverter.h"
#include "platform/automation/JsonProtocol.h"
#include "platform/media/Audio.h"
#include "platform/services/ServiceCommands.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/PangoTextMeasurer.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextMeasure.h"
#include "shell/RootScreenFixture.h"

namespace chattest {

// Derived fixtures that override SetUp or TearDown must call these versions: the protocol exists
// only after SetUp, and TearDown takes the shared state back.
class ChatFixture : public shelltest::RootScreenFixture {
protected:
    // The default partner. The same id stands in guideRecord and as sender in partnerSays, which
    // is what brings delivered lines into the chat openChat opened.
    static constexpr const char* kGuide = "guide_hx";

    void SetUp() override {
        RootScreenFixture::SetUp();
        // These objects are shared by the whole process, so playback, picture, menu or clipboard
        // state of an earlier test would otherwise show up here.
        IMCDDeviceManager::sharedInstance().resetForTests();
        MessageReadManager::defaultManager().resetForTests();
        plat::MenuController::sharedMenuController().resetForTests();
        plat::Pasteboard::general().reset();
        // Scripted before any screen exists, so the answers are ready whenever a chat asks for
        // them.
        server->scriptJson("/area/getArea", plat::Value::object({{"errCode", "0000"}, {"msg", ""},
                                                                  {"respBody", plat::Value::object({{"area_timezone", "8"},
                                                                                                    {"area_name", "东京"}})}}));
        server->scriptJson("/hx/upHxMessage", plat::Value::object({{"errCode", "0000"}, {"msg", ""}}));
        // Pictures for a person's eyes are laid out with the fonts they are drawn with.
        if (std::getenv("CHAT_SHOTS")) plat::setTextMeasurer(std::make_shared<plat::PangoTextMeasurer>());
        // Comes after the base SetUp, which provides the window the driver works on.
        protocol = std::make_unique<plat::JsonProtocol>(plat::Driver(window));
        // Adds the "service" command; without it the service helper below would get no ok answer.
        plat::registerServiceCommands(*protocol);
    }
    void TearDown() override {
        // The screen goes first, while the objects it uses are still in place, and the base
        // fixture is taken down last.
        screen.reset();
        protocol.reset();
        // The measurer is set process-wide, so the one chosen for pictures must not stay for the
        // next test.
        plat::setTextMeasurer(nullptr);
        IMCDDeviceManager::sharedInstance().resetForTests();
        MessageReadManager::defaultManager().resetForTests();
        plat::MenuController::sharedMenuController().resetForTests();
        RootScreenFixture::TearDown();
    }

    // Always names kGuide as hx_id, so a test that opens another partner passes a record of its
    // own. accType is the one field tests can vary here.
    static plat::Value guideRecord(const std::string& accType = "1") {
        return plat::Value::object({{"uid", "g7"},         {"realName", "李导游"}, {"area_city", "12"},
                                    {"hx_id", kGuide},      {"back_order", "1"},    {"accType", accType},
                                    {"icon", ""}});
    }

    // What an opener does: the partner's record on the conversation, then the screen.
    void openChat(const std::string& partner = kGuide, plat::Value record = guideRecord()) {
        // Launches only if no root screen exists, so a second call in one test pushes another chat
        // on the same stack and screen then means the newer one.
        if (!root) launch();
        auto conv = chat().conversationForChatter(partner);
        // Written before the screen is made, so the screen finds the partner's record from the
        // start. A record that is no object, such as null, leaves the conversation's ext as it
        // was.
        if (record.isObject()) conv->setExt(plat::Value::object({{"user", record}, {"time", "1709640000000"}}));
        screen = ChatViewController::initWithChatter(partner, false);
        nav->pushViewController(screen, false);
        // Runs the work posted by the push, then waits for what it started, then runs what that
        // posted in turn.
        advance(0);
        idle();
        advance(0);
    }

    // The phone has a proximity sensor. The voice device looks for one only
    // when it is made, so it is made anew.
    static void fitProximitySensor() {
        // The support flag must be set before the reset, or the voice device could be made again
        // without a sensor.
        plat::ProximitySensor::setSupported(true);
        IMCDDeviceManager::sharedInstance().resetForTests();
    }

    // Posted work runs, and what the chat's message queue formats is shown.
    void settle() {
        advance(0);
        idle();
    }

    // One command of the automation protocol.
    plat::Value command(const plat::Value& c) { return protocol->handle(c); }
    // The three keys set here replace any of the same name in fields. The check is EXPECT because
    // a fatal assertion cannot stand in a function that returns a value.
    plat::Value service(const std::string& name, const std::string& event, plat::Value fields = plat::Value::object()) {
        fields.set("cmd", "service");
        fields.set("name", name);
        fields.set("event", event);
        auto a = command(fields);
        EXPECT_TRUE(a["ok"].boolValue()) << a.toJson();
        settle();
        return a;
    }
    // The partner writes.
    plat::Value partnerSays(const std::string& text, plat::Value ext = plat::Value()) {
        plat::Value f = plat::Value::object({{"from", kGuide}, {"body", text}});
        // A null ext is left out of the command altogether, not sent as null.
        if (!ext.isNull()) f.set("ext", ext);
        return service("chat", "deliver", f);
    }

    // The partner's three-second voice, delivered into the open chat and
    // tapped: it plays.
    void playPartnersVoice() {
        // Needs an open chat. A 3.0 second tone is written as WAV and converted to AMR, and the
        // command's duration of 3 matches it. The clock is not moved forward after the tap, so the
        // voice is still playing when this returns.
        std::string wav = dataDir->path() + "/v0.wav", amr = dataDir->path() + "/v.amr";
        ASSERT_TRUE(plat::writeWavFile(wav, plat::makeTone(440, 3.0)));
        ASSERT_EQ(IMVoiceConverter::wavToAmr(wav, amr), 0);
        service("chat", "deliver", plat::Value::object({{"from", kGuide}, {"kind", 5}, {"path", amr}, {"duration", 3}}));
        ASSERT_TRUE(tapOn(cellOf(lastRow())->bubbleView));
        idle();
        advance(0);
        ASSERT_TRUE(IMCDDeviceManager::sharedInstance().isPlaying());
    }

    // Returns the driver's result unchecked, so a test can also assert that a tap fails.
    plat::TapResult tap(const plat::ViewQuery& q) {
        auto r = driver().tap(q);
        settle();
        return r;
    }
    // Return in the input field is what sends. With empty text only Return is typed, which lets a
    // test try to send nothing. The 0.3 seconds let the field's rise with the keyboard pass before
    // typing.
    void typeAndSend(const std::string& text) {
        auto field = screen->chatToolBar->inputTextView;
        ASSERT_TRUE(tapOn(field));
        advance(0.3);
        if (!text.empty()) ASSERT_TRUE(driver().type(text, field).ok);
        ASSERT_TRUE(driver().type("\n", field).ok);
        settle();
    }

    // Returns a copy, so a test can keep the rows from before an action and compare them with
    // those after it.
    std::vector<ChatViewController::Row> rows() const { return screen->dataSource(); }
    size_t timeRows() const {
        size_t n = 0;
        for (auto& r : screen->dataSource()) n += r.isTime();
        return n;
    }
    // Walks back from the end past rows without a model, such as time rows; null when no row has
    // one.
    MessageModelPtr lastModel() const {
        auto& ds = screen->dataSource();
        for (auto it = ds.rbegin(); it != ds.rend(); ++it)
            if (it->model) return it->model;
        return nullptr;
    }
    // Scrolls first because the table holds cells only for rows in view. The result is null if the
    // row's cell is of another class, and the final layout gives the bubble its frame before a
    // test taps it.
    std::shared_ptr<IMChatViewCell> cellOf(size_t row) {
        screen->tableView->scrollToRowAtIndexPath({0, int(row)}, plat::TableViewScrollPosition::Middle, false);
        screen->tableView->layoutIfNeeded();
        auto cell = std::dynamic_pointer_cast<IMChatViewCell>(screen->tableView->cellForRowAtIndexPath({0, int(row)}));
        if (cell) cell->layoutIfNeeded();
        return cell;
    }
    // Needs at least one row: the count is unsigned, so an empty list would wrap to a huge index.
    size_t lastRow() const { return screen->dataSource().size() - 1; }
    // Does nothing unless CHAT_SHOTS names a folder; with /tmp/s, the name "a" is written to
    // /tmp/s/a.png. The same variable makes SetUp choose the Pango measurer.
    void shot(const std::string& name) {
        auto dir = std::getenv("CHAT_SHOTS");
        if (!dir) return;
        advance(0);
        auto r = command(plat::Value::object({{"cmd", "screenshot"}, {"path", std::string(dir) + "/" + name + ".png"}}));
        EXPECT_TRUE(r["ok"].boolValue()) << r.toJson();
    }
    // The texts of the hints showing.
    std::vector<std::string> hintTexts() {
        // Hints hang directly on the window, not on the chat screen, so only its immediate
        // subviews are searched, and each label inside a hint adds one text.
        std::vector<std::string> texts;
        for (auto& v : window->subviews())
            if (v->accessibilityIdentifier == "hint")
                for (auto& l : v->descendantsOfType<plat::Label>()) texts.push_back(l->text());
        return texts;
    }
    // The whole text must match; part of a hint is not enough.
    bool hintShown(const std::string& text) {
        auto texts = hintTexts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    std::unique_ptr<plat::JsonProtocol> protocol;
    // Null until openChat sets it. TearDown drops it, and a test that leaves the chat can do so
    // earlier.
    std::shared_ptr<ChatViewController> screen;
};

}  // namespace chattest

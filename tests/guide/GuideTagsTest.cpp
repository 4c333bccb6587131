// The guide's tag picker and the custom-tag screen: the pool without the
// chosen tags, moves both ways, the limit of seven, the posted selection and
// a custom tag joining exactly once.

#include <gtest/gtest.h>

#include "account/RootScreenAccountFixture.h"
#include "guide/YTGuideAddBiaoQianViewController.h"
#include "guide/YTGuideBiaoQianViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TextField.h"

using namespace plat;
using Picker = YTGuideBiaoQianViewController;

namespace {

// Builds a record with exactly the two keys ID and content. The tests compare whole records, so a
// further key here would change their results.
Value tag(const std::string& id, const std::string& text) { return Value::object({{"ID", id}, {"content", text}}); }

// Both ends are included: tags(8, 9) gives two records, and a start beyond the end gives an empty
// array.
Value tags(int from, int to) {
    Value t = Value::array();
    for (int i = from; i <= to; ++i) t.push(tag(std::to_string(i), "标签" + std::to_string(i)));
    return t;
}

class GuideTags : public accounttest::RootScreenAccountFixture {
protected:
    void SetUp() override {
        RootScreenAccountFixture::SetUp();
        // The number itself is not read. The pointer serves as the observer object, and the
        // fixture holds it for as long as the test runs.
        observer = std::make_shared<int>(0);
        NotificationCenter::defaultCenter().addObserver(observer, Picker::kChangedNotification,
                                                        [this](const Notification& n) { posted.push_back(n.userInfo["biaoQian"]); });
    }
    // The chosen tags are given twice, in the server's answer and in the picker's addArray. The
    // array is filled before the push, because showing the picker starts the load.
    std::shared_ptr<Picker> open(const Value& chosen, const Value& pool) {
        server->scriptJson("/guidetig/list", ok(Value::object({{"unselect", pool}, {"select", chosen}})));
        signIn("11");
        launch();
        auto p = std::make_shared<Picker>();
        p->addArray = chosen;
        nav->pushViewController(p, false);
        advance(0.5);
        idle();
        return p;
    }
    std::string toastNow() {
        idle();
        advance(0.6);
        auto shown = toast::visibleTexts(window->self());
        advance(2);
        return shown.empty() ? "" : shown.back();
    }
    std::shared_ptr<int> observer;
    std::vector<Value> posted;
};

TEST_F(GuideTags, ThePoolLeavesOutChosenTagsAndTapsMoveThemBothWays) {
    Value pool = tags(1, 3);
    // Same ID and text as the chosen tag, but with a third key, to tell comparison by record from
    // comparison by ID.
    pool.push(Value::object({{"ID", "1"}, {"content", "标签1"}, {"extra", "x"}}));
    auto p = open(tags(1, 1), pool);
    auto sent = server->requestsTo("/guidetig/list");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].queryParam("guide_id"), "u100");
    // Equal only as whole records: the one with an extra key stays in the pool.
    EXPECT_EQ(p->quanArray.count(), 3u);
    EXPECT_TRUE(posted.empty()) << "nothing is posted on loading";

    // Chosen chips are tagged from 300, pool chips from 1000. This tap takes the one chosen tag
    // away, and it joins the pool at the end.
    ASSERT_TRUE(driver().tap(ViewQuery::tagged(300)).ok);
    EXPECT_EQ(p->quanArray[p->quanArray.count() - 1], tag("1", "标签1"));
    ASSERT_EQ(posted.size(), 1u);
    // The selection is posted even when it has become empty, and without the custom chip.
    EXPECT_EQ(posted.back(), Value::array());
    // The pool now has four records, so its last chip has the tag 1000 + 4 - 1 = 1003, which is
    // the one just returned.
    ASSERT_TRUE(driver().tap(ViewQuery::tagged(1000 + int64_t(p->quanArray.count()) - 1)).ok);
    EXPECT_EQ(posted.back(), tags(1, 1));
    // The chip for custom tags stays last in addArray, behind the tag that was moved back,
    // although the post just checked leaves it out. Code that counts chosen tags has to allow for
    // it.
    EXPECT_EQ(p->addArray[p->addArray.count() - 1], Picker::customChip());
}

TEST_F(GuideTags, SevenTagsAreTheMost) {
    auto p = open(tags(1, 7), tags(8, 9));
    ASSERT_TRUE(driver().tap(ViewQuery::tagged(1000)).ok);
    EXPECT_EQ(toastNow(), "标签最多只能选择7条");
    // The limit also bars the way to the custom screen, so a tag that could not join is not
    // written in the first place.
    ASSERT_TRUE(driver().tap(ViewQuery::text("+自定义标签")).ok);
    EXPECT_EQ(toastNow(), "标签最多只能选择7条");
    EXPECT_EQ(topScreen(), "YTGuideBiaoQianViewController");
    // Taking one away leaves six, and the next pool tag makes seven again: the seventh is allowed,
    // the eighth is not.
    ASSERT_TRUE(driver().tap(ViewQuery::tagged(300)).ok);
    ASSERT_TRUE(driver().tap(ViewQuery::tagged(1000)).ok);
    EXPECT_EQ(posted.back().count(), 7u);
}

TEST_F(GuideTags, ACustomTagIsCutAtSevenSentAndJoinsOnce) {
    auto p = open(tags(1, 2), Value::array());
    // The server's text is one character shorter than the text sent, so the checks below can tell
    // which of the two joins the selection.
    server->scriptJson("/guidetig/add", ok(Value::object({{"tigId", "88"}, {"content", "深夜食堂达人"}})));
    // A first custom screen left without saving must not make the tag join twice.
    ASSERT_TRUE(driver().tap(ViewQuery::text("+自定义标签")).ok);
    advance(1);
    nav->popViewControllerAnimated(false);
    advance(1);
    ASSERT_TRUE(driver().tap(ViewQuery::text("+自定义标签")).ok);
    advance(1);
    auto custom = std::dynamic_pointer_cast<YTGuideAddBiaoQianViewController>(window->topViewController());
    ASSERT_TRUE(custom);
    ASSERT_TRUE(driver().tap(custom->nav_rightBtn).ok);
    EXPECT_EQ(toastNow(), "请填写标签名称");
    driver().tap(custom->desTitetxt);
    // The pasted text has nine characters and seven remain. The limit counts characters: these
    // seven take 21 bytes in UTF-8.
    driver().paste("深夜食堂达人之王者", custom->desTitetxt);
    EXPECT_EQ(custom->desTitetxt->text(), "深夜食堂达人之");
    ASSERT_TRUE(driver().tap(custom->nav_rightBtn).ok);
    idle();
    auto sent = server->requestsTo("/guidetig/add");
    ASSERT_EQ(sent.size(), 1u);
    auto args = Value::parse(sent[0].formField("plainText"));
    ASSERT_TRUE(args);
    EXPECT_EQ((*args)["content"].stringValue(), "深夜食堂达人之");
    // Two custom screens were opened and one tag saved. A second post here would mean that the
    // abandoned screen's handler was still answering.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].count(), 3u);
    // The tag joins behind the two chosen ones in the usual form: the server's tigId becomes ID,
    // and the content is the server's, not the text typed.
    EXPECT_EQ(posted[0][size_t(2)], tag("88", "深夜食堂达人"));
    advance(1.5);
    EXPECT_EQ(topScreen(), "YTGuideBiaoQianViewController");
}

}  // namespace

// Chips run left to right; one that would pass the container's right edge
// starts the next line, so every chip shows whole, and a line breaks only
// where the next chip does not fit.
TEST_F(GuideTags, AChipThatWouldPassTheRightEdgeStartsANewLine) {
    // The texts differ in length so that lines fill unevenly. One text occurs twice under
    // different ids, and both are separate tags.
    Value pool = Value::array();
    int id = 10;
    for (const char* text : {"美食", "购物达人", "历史文化讲解", "摄影", "温泉", "自然风光", "亲子", "徒步", "夜景",
                             "深夜食堂", "寺院", "博物馆讲解", "包车", "接送机", "夜景"})
        pool.push(tag(std::to_string(id++), text));
    auto p = open(tags(1, 3), pool);
    // The chosen tags and the pool follow the same layout rule, so both containers go through the
    // same checks.
    for (const auto& container : {p->addView, p->quanBiaoView}) {
        ASSERT_TRUE(container);
        std::vector<ViewPtr> chips;
        // Buttons alone count as chips; other subviews have no place in the sequence of neighbours
        // compared below.
        for (const auto& v : container->subviews())
            if (std::dynamic_pointer_cast<Button>(v)) chips.push_back(v);
        ASSERT_GT(chips.size(), 2u);
        int lines = 1;
        for (size_t i = 0; i < chips.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_LE(chips[i]->endX(), container->W());
            if (i == 0) continue;
            // An X of 0 marks the start of a line, since a chip that follows another begins at
            // least 5 points in.
            if (chips[i]->X() == 0) {
                ++lines;
                // A break is right only if the chip would have passed the edge. In a container 300
                // wide with the previous chip ending at 250, a chip of 45 ends exactly at 300 and
                // has to stay, while one of 46 moves down.
                EXPECT_GT(chips[i - 1]->endX() + 5 + chips[i]->W(), container->W()) << "broke though it fits";
                EXPECT_EQ(chips[i]->Y(), chips[i - 1]->endY() + 5);
            } else {
                EXPECT_EQ(chips[i]->X(), chips[i - 1]->endX() + 5);
                EXPECT_EQ(chips[i]->Y(), chips[i - 1]->Y());
            }
        }
        // Without a second line in the pool the checks of a line break would not run at all. The
        // chosen tags are few and may fit on one line, so nothing is asked of them.
        if (container == p->quanBiaoView) EXPECT_GT(lines, 1);
    }
}

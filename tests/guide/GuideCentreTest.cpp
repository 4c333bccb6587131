// The guide centre: the completeness figure, the status rule of the data
// row and what each row opens.

#include <gtest/gtest.h>

#include "account/RootScreenAccountFixture.h"
#include "guide/YTGuideTwoViewController.h"

using namespace plat;

namespace {

class GuideCentre : public accounttest::RootScreenAccountFixture {
protected:
    // Signs in with the given guide status, launches, and taps first the tab tagged kMyTabTag and
    // then the root screen's right navigation button. The second tap is skipped when the first
    // fails, and ok_ holds the joint result. The cast gives null when some other screen ended up
    // on top, so callers check ok_ and the pointer together.
    std::shared_ptr<YTGuideTwoViewController> open(const char* status) {
        signIn(status);
        launch();
        ok_ = driver().tap(ViewQuery::tagged(YTTabBarViewController::kMyTabTag)).ok;
        advance(0);
        ok_ = ok_ && driver().tap(root->nav_rightBtn).ok;
        advance(1);
        idle();
        return std::dynamic_pointer_cast<YTGuideTwoViewController>(window->topViewController());
    }
    bool ok_ = false;
};

TEST_F(GuideCentre, CompletenessIsAWholePercentageOfTheServersFraction) {
    struct Case {
        Value body;
        const char* shown;
    };
    // The server may send the fraction as a number or as text: "0.5" becomes 50. Text that is no
    // number and an empty Value both count as 0. 0.8 has no exact binary form and must still show
    // as a whole 80.
    const Case cases[] = {{Value(1), "资料完整度100%"}, {Value(0), "资料完整度0%"}, {Value("0.5"), "资料完整度50%"},
                          {Value(0.8), "资料完整度80%"}, {Value("abc"), "资料完整度0%"}, {Value(), "资料完整度0%"}};
    for (const auto& c : cases) EXPECT_EQ(YTGuideTwoViewController::completenessText(c.body), c.shown);

    server->scriptJson("/Guide15/Guide15Completed", ok(Value("0.5")));
    auto menu = open("11");
    ASSERT_TRUE(ok_ && menu);
    EXPECT_EQ(menu->ziLiaoLab->text(), "资料完整度50%");
    EXPECT_EQ(server->requestsTo("/Guide15/Guide15Completed").size(), 1u);
}

TEST_F(GuideCentre, AFailureKeepsTheFirstFigureAndShowsItsMessage) {
    // A failure brings no fraction, so the 66% expected below is the label's text from before the
    // answer.
    server->scriptJson("/Guide15/Guide15Completed", fail("0002", "稍后再试"));
    auto menu = open("21");
    ASSERT_TRUE(ok_ && menu);
    EXPECT_EQ(menu->ziLiaoLab->text(), "资料完整度66%");
    advance(0.6);
    auto shown = toast::visibleTexts(window->self());
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "稍后再试");
}

TEST_F(GuideCentre, RowsOpenTheirScreensAndDataUnderReviewOnlyToasts) {
    server->scriptJson("/Guide15/Guide15Completed", ok(Value(0.66)));
    struct Case {
        const char* status;
        int64_t tag;
        const char* opens;
    };
    // Of these rows the data row is the one tried with several statuses: "11" and "21" open the
    // page, "22" does not. The other rows tried with "22" still open.
    const Case cases[] = {
        {"11", YTGuideTwoViewController::kDataRow, "YTGuide_DataViewController"},
        {"21", YTGuideTwoViewController::kDataRow, "YTGuide_DataViewController"},
        {"22", YTGuideTwoViewController::kDataRow, "toast 你的资料正在审核中"},
        {"22", YTGuideTwoViewController::kLinesRow, "YTChoiceManagementViewController"},
        {"22", YTGuideTwoViewController::kOrdersRow, "YTGuideOrder15ViewController"},
        {"22", YTGuideTwoViewController::kServicesRow, "YTServiceManagementViewController"},
        {"11", YTGuideTwoViewController::kScheduleRow, "YTGuideTripViewController"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.status) + " " + std::to_string(c.tag));
        auto menu = open(c.status);
        ASSERT_TRUE(ok_ && menu);
        ASSERT_TRUE(driver().tap(ViewQuery::tagged(c.tag)).ok);
        advance(1);
        std::string out = topScreen();
        // Still being on the menu means that the row opened nothing, so the newest toast becomes
        // the result. "nothing" tells a silent row from one that gave a message.
        if (out == "YTGuideTwoViewController") {
            auto shown = toast::visibleTexts(window->self());
            out = shown.empty() ? "nothing" : "toast " + shown.back();
        }
        EXPECT_EQ(out, c.opens);
        // The wait lets a toast run out, so that the next case cannot read it as its own, and the
        // pop takes the stack back to the root.
        advance(2);
        nav->popToRootViewControllerAnimated(false);
        advance(1);
    }
}

}  // namespace

// A finger dragged across the booking form's rows, on the sample server: a
// row is a button the width of the screen, and a drag across it is no tap.

#include <gtest/gtest.h>

#include "SampleData.h"
#include "SampleServer.h"
#include "booking/SampleRoadFixture.h"

using namespace plat;
using bookingtest::SampleRoadTest;

namespace {

class DragAcrossForm : public SampleRoadTest {
protected:
    void SetUp() override {
        SampleRoadTest::SetUp();
        useSample(sample.hostPort());
        startApp();
        signInAs(sample::kTravellerUid, sample::kTravellerPhone);
    }
    sample::SampleServer sample;
};

// 王小九's form: drags left, right and held-then-dragged across each service
// row leave 合计 as it was; a click on the row still ticks it.
TEST_F(DragAcrossForm, ADragAcrossAServiceRowTicksNothingAndAClickTicksIt) {
    ASSERT_NO_FATAL_FAILURE(openGuideForm());
    auto form = top<YTTravelReserveViewController>();
    const std::string nothing = textOf(form->sumLab);
    ASSERT_EQ(nothing, "合计:￥0.00");
    struct Case {
        const char* what;
        double fromX, toX, restFirst;
    } cases[] = {
        {"a leftward drag", 280, 30, 0},
        {"a leftward drag after resting on the row", 280, 30, 0.3},
        {"a short leftward slide", 200, 170, 0},
    };
    for (int row = 0; row < 2; ++row) {
        // A tick lays the rows out anew: the row is looked for each time.
        auto header = [&] { return form->serviceListView->viewWithTag(BookingFormScreen::kHeaderTag + row); };
        ASSERT_TRUE(header());
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " on row " + std::to_string(row));
            const Point mid = header()->convertPoint(header()->bounds().center(), nullptr);
            window->touchBegin({c.fromX, mid.y});
            advance(c.restFirst);
            for (int i = 1; i <= 8; ++i) {
                advance(0.02);
                window->touchMove({c.fromX + (c.toX - c.fromX) * i / 8, mid.y + i % 3});
            }
            window->touchEnd({c.toX, mid.y + 2});
            settle();
            EXPECT_EQ(textOf(form->sumLab), nothing);
        }
        tapOn(header());
        EXPECT_NE(textOf(form->sumLab), nothing) << "a click ticks the row";
        tapOn(header());
        EXPECT_EQ(textOf(form->sumLab), nothing);
    }
}

}  // namespace

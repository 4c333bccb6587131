// The booked-days calendar (month starts, busy and past days, a failed load)
// and the wonderful-moment photo set.

#include "discover/YTPhotoScrollViewController.h"
#include "earlier/guide/EarlierGuideFixture.h"
#include "earlier/guide_centre/YTGuideWonderfulViewController.h"
#include "earlier/guide_centre/YTScheduleViewController.h"
#include "guide/YTGuideTripViewController.h"
#include "platform/foundation/Dates.h"
#include "platform/media/ImagePicker.h"
#include "platform/ui/Window.h"
#include "screenkit/ViewHelpers.h"

using namespace plat;
using Schedule = earlier::YTScheduleViewController;

namespace {

// Drives two screens through a scripted server and simulated taps, then checks what they draw and
// what they send. Each test opens its screen through a helper that scripts the server's answer,
// opens the controller and idles until the load has settled. The calendar tests step through
// months and read cells by tag, 601 to 642. The photo tests build on the same fixture, add or
// remove pictures, and inspect the multipart request that one press of the upload button produces.
class ScheduleAndPhotos : public earliertest::EarlierGuideTest {
protected:
    // The answer is scripted before the screen opens, because opening is what sends the request.
    // The uid 77 given here is the one that must come back out as serve_uid.
    std::shared_ptr<Schedule> openSchedule(const Value& busy) {
        server->scriptJson("/personal/disbookdate", ok(busy));
        auto s = open<Schedule>("YTScheduleViewController",
                                Value::object({{"guideDic", Value::object({{"uid", "77"}, {"realName", "小王"}})}}));
        idle();
        return s;
    }
    static Value busyDays(std::initializer_list<const char*> days) {
        Value v = Value::array();
        for (const char* d : days) v.push(Value::object({{"user_date", d}, {"type", "1"}}));
        return v;
    }
    // Moves the month on show to year-month by the header buttons.
    void showMonth(const std::shared_ptr<Schedule>& s, int year, int month) {
        const DateComponents now = dateComponents(s->currentShowDate);
        // The signed distance in months picks the button. From June 2031 to February 2026 it is
        // (2026 - 2031) * 12 + (2 - 6) = -64, so lastBtn is tapped 64 times.
        int steps = (year - now.year) * 12 + (month - now.month);
        while (steps > 0) {
            ASSERT_TRUE(driver.tap(s->nextBtn).ok);
            --steps;
        }
        while (steps < 0) {
            ASSERT_TRUE(driver.tap(s->lastBtn).ok);
            ++steps;
        }
    }
    // Any title colour other than black counts as grey, so this tells free days from the rest
    // without fixing a shade.
    static bool grey(const ButtonPtr& b) { return b->currentTitleColor() != Color::black(); }
};

TEST_F(ScheduleAndPhotos, MonthsStartOnTheirWeekdayAndShowFortyTwoCells) {
    auto s = openSchedule(busyDays({"2031-03-05", "2031-03-15", "2031-04-02"}));
    ASSERT_TRUE(s);
    EXPECT_EQ(sent("/personal/disbookdate").at(0).queryParam("agent"), agent());
    EXPECT_EQ(plainText(sent("/personal/disbookdate")[0])["serve_uid"].stringValue(), "77");
    struct Case {
        int year, month;
        const char *first, *last;  // titles of cell 601 and 642
    };
    // June 2031 starts on a Sunday; February 2026 is 28 days from a Sunday.
    const Case cases[] = {{2031, 6, "1", "12"}, {2026, 2, "1", "14"}, {2031, 3, "23", "5"}};
    // The last title follows from 42 cells less the leading ones and the month's days. March 2031
    // starts on a Saturday, so six cells show February 23 to 28, and 42 - 6 - 31 = 5 is left for
    // April. June leaves 42 - 30 = 12, February 2026 leaves 42 - 28 = 14.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month));
        showMonth(s, c.year, c.month);
        EXPECT_EQ(s->monthLabel->text(), format("%d-%02d", c.year, c.month));
        EXPECT_EQ(s->dayButton(601)->currentTitle(), c.first);
        EXPECT_EQ(s->dayButton(642)->currentTitle(), c.last);
        // Tag 620 is the twentieth cell and falls inside the month in all three cases, so a day of
        // the month itself cannot be pressed.
        EXPECT_FALSE(s->dayButton(620)->isEnabled());
    }
    // More than a hundred month steps later there is still one request: a successful load serves
    // every month.
    EXPECT_EQ(sent("/personal/disbookdate").size(), 1u);
}

TEST_F(ScheduleAndPhotos, TheWeekRowIsWhiteOnGreyWithTheWeekendInRed) {
    auto s = openSchedule(busyDays({}));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->topViewTwo->backgroundColor(), Color::white(215 / 255.0));
    const char* names[] = {"日", "一", "二", "三", "四", "五", "六"};
    ASSERT_EQ(s->topViewTwo->subviews().size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        auto l = std::dynamic_pointer_cast<Label>(s->topViewTwo->subviews()[i]);
        ASSERT_TRUE(l) << i;
        EXPECT_EQ(l->text(), names[i]);
        if (i == 0 || i == 6)
            EXPECT_EQ(l->textColor, Color::rgb(230, 40, 40)) << names[i];
        else
            EXPECT_EQ(l->textColor, Color::white()) << names[i];
    }
    shot("schedule_week_row");
}

TEST_F(ScheduleAndPhotos, BusyAndPastDaysAreGreyNeighbourMonthsIncluded) {
    // Today is the clock's day; pick months far from it both ways.
    auto s = openSchedule(busyDays({"2031-03-05", "2031-03-15", "2031-04-02"}));
    ASSERT_TRUE(s);
    showMonth(s, 2031, 3);  // starts on a Saturday: six leading cells
    // Six leading cells shift the days, so March 5 is tag 601 + 6 + 5 - 1 = 611.
    auto cell = [&](int day) { return s->dayButton(601 + 6 + day - 1); };
    EXPECT_TRUE(grey(cell(5)));
    EXPECT_TRUE(grey(cell(15)));
    EXPECT_FALSE(grey(cell(6)));
    // April 2 shows in the last rows and is busy there too.
    EXPECT_EQ(s->dayButton(601 + 6 + 31 + 1)->currentTitle(), "2");
    // Leading cells and March fill 6 + 31 = 37 cells, up to tag 637. April 1 is therefore 638 and
    // April 2 is 639.
    EXPECT_TRUE(grey(s->dayButton(601 + 6 + 31 + 1)));
    showMonth(s, 2001, 1);
    // January 2001 lies wholly in the past, and so do the neighbouring days around it, so all 42
    // cells must be grey with no booking among them.
    for (int64_t t = 601; t <= 642; ++t) EXPECT_TRUE(grey(s->dayButton(t)));

    // Today black, yesterday grey.
    const Date today = currentDate();
    const DateComponents t = dateComponents(today);
    showMonth(s, t.year, t.month);
    const int lead = YTGuideTripViewController::leadingCells(DateHelpers::firstWeekDayInMonth(today));
    EXPECT_FALSE(grey(s->dayButton(601 + lead + t.day - 1)));
    // Skipped on the first of a month, when yesterday belongs to the previous month. With no
    // leading cells the sum would give tag 600, below the first cell.
    if (t.day > 1) EXPECT_TRUE(grey(s->dayButton(601 + lead + t.day - 2)));
}

TEST_F(ScheduleAndPhotos, AFailedLoadNeverShowsEveryDayFree) {
    server->scriptJson("/personal/disbookdate", Value::object({{"errCode", "0107"}, {"msg", "登录失效"}}));
    auto s = open<Schedule>("YTScheduleViewController", Value::object({{"guideDic", Value::object({{"uid", "77"}})}}));
    ASSERT_TRUE(s);
    idle();
    EXPECT_EQ(lastToast(), "登录失效");
    shot("schedule_failed");
    // Without an answer no calendar is built at all, since cells drawn without the busy days would
    // look free.
    EXPECT_FALSE(s->contentView);
    EXPECT_TRUE(s->view()->viewWithTag(YTBaseViewController::kLoadFailedTag));
    EXPECT_TRUE(sent("/login").empty());
    // A month change asks again rather than drawing free days.
    server->scriptJson("/personal/disbookdate", ok(busyDays({})));
    // The new answer has to be in place before this tap, because after a failed load changing the
    // month sends the request again.
    ASSERT_TRUE(driver.tap(s->nextBtn).ok);
    idle();
    EXPECT_EQ(sent("/personal/disbookdate").size(), 2u);
    EXPECT_TRUE(s->contentView);
    EXPECT_FALSE(s->view()->viewWithTag(YTBaseViewController::kLoadFailedTag));
}

TEST_F(ScheduleAndPhotos, OpeningWithoutAGuideIsRefused) {
    EXPECT_FALSE(driver.open("YTScheduleViewController", Value::object()).ok);
}

class PhotoSet : public ScheduleAndPhotos {
protected:
    // Ids start at 1 while positions start at 0, so the picture at position 1 has id 2.
    std::shared_ptr<earlier::YTGuideWonderfulViewController> openSet(int stored) {
        Value list = Value::array();
        for (int i = 0; i < stored; ++i)
            list.push(Value::object({{"id", std::to_string(i + 1)}, {"img", server->url("/pics/" + std::to_string(i))}}));
        server->scriptJson("/userphoto/query/type1", ok(list));
        auto s = open<earlier::YTGuideWonderfulViewController>("YTGuideWonderfulViewController");
        idle();
        return s;
    }
    // A failed assertion in here ends only this helper and the calling test runs on, so callers
    // still check the outcome themselves.
    void pick(const std::shared_ptr<earlier::YTGuideWonderfulViewController>& s) {
        ASSERT_TRUE(press(s->addBtn));
        auto picker = std::dynamic_pointer_cast<ImagePickerController>(s->presentedViewController());
        ASSERT_TRUE(picker);
        ASSERT_TRUE(picker->pick(Image::solid(40, 30, 200, 100, 50)));
        advance(1);
    }
    static std::vector<std::string> fileParts(const testsupport::RecordedRequest& r) {
        std::vector<std::string> out;
        for (auto& p : r.parts)
            if (!p.fileName.empty()) out.push_back(p.name);
        return out;
    }
    // Reads text parts only. A part may share its name with a file, as img0 does, and "(none)"
    // tells a missing field from an empty one.
    static std::string field(const testsupport::RecordedRequest& r, const std::string& name) {
        for (auto& p : r.parts)
            if (p.name == name && p.fileName.empty()) return p.body;
        return "(none)";
    }
};

TEST_F(PhotoSet, AtMostTwelvePictures) {
    auto s = openSet(11);
    ASSERT_TRUE(s);
    pick(s);
    // imgArray counts only the new picture. The limit counts both kinds: 11 stored and 1 new make
    // 12, so the next press shows the toast and no picker.
    EXPECT_EQ(s->imgArray.size(), 1u);
    ASSERT_TRUE(press(s->addBtn));
    EXPECT_FALSE(s->presentedViewController());
    EXPECT_EQ(lastToast(), "精彩瞬间不能超过12张，请删除一些在上传");
    shot("moments_full");
}

// The add box is its picture with the camera in it, and the upload button 10 under it.
TEST_F(PhotoSet, TheAddBoxIsItsPictureWithTheCameraInIt) {
    auto s = openSet(2);
    ASSERT_TRUE(s);
    shot("moments_add_box");
    EXPECT_EQ(s->addBtn->frame(), (Rect{10, s->scrollView->endY() + 20, 300, 330}));
    EXPECT_TRUE(s->addBtn->imageForState(StateNormal));
    // Nothing is drawn over the box's own dashed frame, and no words are added to it.
    EXPECT_EQ(s->addBtn->borderWidth(), 0);
    EXPECT_EQ(s->addBtn->cornerRadius(), 0);
    auto camera = driver.find(ViewQuery::id("me_top3-1"));
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->frame(), (Rect{107, 127, 85, 75}));
    for (const auto& v : s->addBtn->subviews())
        if (auto l = std::dynamic_pointer_cast<Label>(v)) EXPECT_EQ(l->text(), "") << "words on the add box";
    EXPECT_EQ(s->uploadBtn->frame(), (Rect{10, s->addBtn->endY() + 10, s->scrollView->W() - 20, 50}));
}

TEST_F(PhotoSet, OneSaveCarriesRemovalsAndNewPicturesRenumbered) {
    auto s = openSet(3);
    ASSERT_TRUE(s);
    // Nothing changed: nothing is sent.
    ASSERT_TRUE(press(s->uploadBtn));
    idle();
    EXPECT_TRUE(sent("/userphoto/set/type1").empty());
    for (int i = 0; i < 3; ++i) pick(s);
    // The first new one opens the viewer at position 3.
    ASSERT_TRUE(driver.scroll(s->scrollView, {0, 0}).ok);
    // Pictures are tagged 100 plus their position. Three stored ones take 100 to 102, so the first
    // new one is 103.
    ASSERT_TRUE(driver.tap(ViewQuery::tagged(103)).ok);
    advance(1);
    auto viewer = std::dynamic_pointer_cast<YTPhotoScrollViewController>(s->presentedViewController());
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->imgIndex, 3);
    EXPECT_EQ(viewer->isWonderful, "Wonderful");
    viewer->dismissViewControllerAnimated(false);
    advance(1);
    // The largest offset, content width less visible width, brings the last pictures into reach of
    // a tap.
    ASSERT_TRUE(driver.scroll(s->scrollView, {s->scrollView->contentSize().width - s->scrollView->W(), 0}).ok);
    // Delete buttons are tagged 200 plus the position, and a removal moves later pictures down.
    // Taking the higher position first keeps 201 valid; in the other order 204 would have become
    // the third new picture.
    ASSERT_TRUE(driver.tap(ViewQuery::tagged(204)).ok);  // the second new picture
    ASSERT_TRUE(driver.tap(ViewQuery::tagged(201)).ok);  // stored picture id 2
    // Only stored pictures leave an id here. The new one just removed was never on the server, so
    // it simply drops out.
    EXPECT_EQ(s->deleteArray, (std::vector<std::string>{"2"}));
    server->scriptJson("/userphoto/set/type1", ok(Value("")));
    server->scriptJson("/login", loginAnswer());
    ASSERT_TRUE(press(s->uploadBtn));
    idle();
    settle();
    auto saves = sent("/userphoto/set/type1");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].queryParam("agent"), agent());
    EXPECT_EQ(field(saves[0], "delids"), "2");
    EXPECT_EQ(field(saves[0], "img0"), "img0");
    // The first and third picks remain, and they are numbered afresh from 0 without a gap.
    EXPECT_EQ(fileParts(saves[0]), (std::vector<std::string>{"img0", "img1"}));
    // A successful save closes the screen and shows no toast.
    EXPECT_EQ(top(), root);
    EXPECT_TRUE(toasts().empty());
}

TEST_F(PhotoSet, OnlyRemovalsSendNoPictures) {
    auto s = openSet(2);
    ASSERT_TRUE(s);
    ASSERT_TRUE(driver.tap(ViewQuery::tagged(200)).ok);
    // The same tag removes a different picture this time, as id 2 has moved into position 0.
    ASSERT_TRUE(driver.tap(ViewQuery::tagged(200)).ok);
    // The transport succeeds with status 200; the failure is only in the body's code.
    server->scriptSequence("/userphoto/set/type1", {{200, {}, failure("0009", "稍后再试")}});
    ASSERT_TRUE(press(s->uploadBtn));
    idle();
    auto saves = sent("/userphoto/set/type1");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(field(saves[0], "delids"), "1,2");
    EXPECT_TRUE(fileParts(saves[0]).empty());
    EXPECT_EQ(lastToast(), "稍后再试");
    // A refused save keeps the pending removals, so another press can send them again.
    EXPECT_EQ(s->deleteArray.size(), 2u);
}

TEST_F(PhotoSet, LeavingWithoutUploadingSendsNothing) {
    auto s = openSet(2);
    ASSERT_TRUE(s);
    ASSERT_TRUE(driver.tap(ViewQuery::tagged(200)).ok);
    ASSERT_TRUE(driver.tap(ViewQuery::id("back")).ok);
    settle();
    EXPECT_EQ(top(), root);
    // Removing a picture changes only the screen's own lists until the upload button is pressed,
    // so going back discards it.
    EXPECT_TRUE(sent("/userphoto/set/type1").empty());
}

}  // namespace

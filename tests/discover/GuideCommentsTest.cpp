/*
 * Runs the list of comments on a guide, and briefly the guide's introduction page, against a
 * scripted server. A test queues answers by page number, opens the list or calls its refresh and
 * load-more handlers, waits for the loop to go idle, and then compares the controller's rows, page
 * number and footer with what the answers should have produced. The server's record of requests is
 * checked too, so a request too many or too few also fails a test. Later tests build single rows
 * or swap in a handler of their own, to check layout, avatars, the picture viewer and the drawn
 * pixels.
 */
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "discover/GuidePageSupport.h"
#include "discover/GuidePagesFixture.h"
#include "discover/TYTravelInformationViewController.h"
#include "discover/YTPhotoScrollViewController.h"
#include "discover/YTTravelCommentViewController.h"
#include "platform/media/ImageCodec.h"
#include "screenkit/YTComment15TableViewCell.h"
#include "screenkit/StarView.h"
#include "support/Bands.h"

using namespace plat;
using guidepagestest::GuidePagesTest;

namespace {

// What the server does with one page: that many rows, a failure, and how
// long (real time) it takes to answer.
struct PageAnswer {
    // Ten matches the page size the requests carry, so a default answer counts as a full page and
    // leaves more to load.
    int rows = 10;  // -1: failure
    double delay = 0;
};

// Holds a queue of answers for each page number. The handler and the tests meet only in that
// queue, so an answer has to be queued before the action that makes the list ask for it.
class GuideComments : public GuidePagesTest {
protected:
    void SetUp() override {
        GuidePagesTest::SetUp();
        server->scriptHandler("/comment/query", [this](const testsupport::RecordedRequest& r) {
            const int page = int(argsOf(r)["pageNo"].intValue());
            std::lock_guard lock(mu);
            PageAnswer a;
            auto& queue = plan[page];
            // Answers for a page are used up in the order they were queued. A page asked for more
            // often than it was scripted gets the default, ten rows without delay, so tests that
            // don't care about paging need no script.
            if (!queue.empty()) {
                a = queue.front();
                queue.erase(queue.begin());
            }
            // The failure travels inside the body while the HTTP status stays 200, so this
            // exercises the list's handling of a refused answer, not of a broken connection.
            if (a.rows < 0)
                return testsupport::Scripted{200, {}, fail("9999", "加载失败").toJson(), "application/json", a.delay};
            Value rows = Value::array();
            // The name carries page and row, so the fourth row of page 2 is "p2-3". That lets a
            // test tell from the first row which page the list starts with.
            for (int i = 0; i < a.rows; ++i)
                rows.push(Value::object({{"com_creatorName", "p" + std::to_string(page) + "-" + std::to_string(i)},
                                         {"com_content", "好"},
                                         {"com_createDate", "1700000000999"},
                                         {"com_level", "3.5"}}));
            return testsupport::Scripted{200, {}, ok(rows).toJson(), "application/json", a.delay};
        });
    }
    // Appends rather than replaces: two calls for page 2 script its first and its second request.
    void answer(int page, PageAnswer a) {
        std::lock_guard lock(mu);
        plan[page].push_back(a);
    }
    // Sets the guide's id before the push, because the first page is requested on opening, and
    // returns once that page has been handled. The id "7" is the uid PagingSequences expects in
    // its requests.
    std::shared_ptr<YTTravelCommentViewController> open() {
        auto s = std::make_shared<YTTravelCommentViewController>();
        s->uidStr = "7";
        push(s);
        idle();
        return s;
    }
    // Needs at least one loaded row.
    static std::string firstName(const YTTravelCommentViewController& s) {
        return s.dateArray[0]["com_creatorName"].stringValue();
    }

    std::mutex mu;
    std::map<int, std::vector<PageAnswer>> plan;
};

// MoreThenRefresh starts a load-more and a pull-down back to back, with no wait between them, so
// both requests are under way together.
enum class Act { Open, Refresh, More, MoreThenRefresh };

// One action and the state expected once everything it started has been handled.
struct Step {
    Act act;
    // Also fixes the number of requests: a step with no answers listed must send none, as when
    // loading more after the last page.
    std::vector<std::pair<int, PageAnswer>> answers;  // page -> answer
    // The total in the list after the step, not the size of the page that came.
    size_t rows;
    // The last page that loaded. A failed load-more leaves it alone, and so does a failed
    // pull-down: after pages 1 and 2 it stays 2.
    int pageNo;
    bool lastPage;
    std::string first;  // name of the first row ("" when none)
    bool empty = false;
};

// The steps share one controller, so the first has to be Open; the other actions use the
// controller it creates.
struct Sequence {
    std::string name;
    std::vector<Step> steps;
};

TEST_F(GuideComments, PagingSequences) {
    // In the first sequence 10, 10 and 3 rows add up to 23, and 3 being less than 10 sets the
    // last-page mark, so the fourth step asks for nothing. A full page can't show that it is the
    // last, which is why exactly ten comments cost one more request; its answer has no rows but
    // still moves the page number to 2.
    const Sequence sequences[] = {
        {"pages until a short one",
         {{Act::Open, {{1, {10}}}, 10, 1, false, "p1-0"},
          {Act::More, {{2, {10}}}, 20, 2, false, "p1-0"},
          {Act::More, {{3, {3}}}, 23, 3, true, "p1-0"},
          {Act::More, {}, 23, 3, true, "p1-0"}}},
        {"exactly ten, then an empty page",
         {{Act::Open, {{1, {10}}}, 10, 1, false, "p1-0"}, {Act::More, {{2, {0}}}, 10, 2, true, "p1-0"}}},
        {"a failed page keeps the page number",
         {{Act::Open, {{1, {10}}}, 10, 1, false, "p1-0"},
          {Act::More, {{2, {-1}}}, 10, 1, false, "p1-0"},
          {Act::More, {{2, {4}}}, 14, 2, true, "p1-0"}}},
        {"no comments, then a fresh first page clears the mark",
         {{Act::Open, {{1, {0}}}, 0, 1, true, "", true}, {Act::Refresh, {{1, {10}}}, 10, 1, false, "p1-0"}}},
        {"a failed pull-down keeps the rows",
         {{Act::Open, {{1, {10}}}, 10, 1, false, "p1-0"},
          {Act::More, {{2, {10}}}, 20, 2, false, "p1-0"},
          {Act::Refresh, {{1, {-1}}}, 20, 2, false, "p1-0"}}},
        {"a pull-down in the middle of a load-more wins",
         {{Act::Open, {{1, {10}}}, 10, 1, false, "p1-0"},
          {Act::MoreThenRefresh, {{2, {10, 0.3}}, {1, {5}}}, 5, 1, true, "p1-0"}}},
    };
    for (const auto& seq : sequences) {
        SCOPED_TRACE(seq.name);
        std::shared_ptr<YTTravelCommentViewController> s;
        int stepNo = 0;
        for (const auto& step : seq.steps) {
            SCOPED_TRACE(stepNo++);
            // The queues are not cleared between sequences, so an answer left unused here would be
            // served to a later step that asks for the same page.
            for (auto& [page, a] : step.answers) answer(page, a);
            // The server's record keeps growing through the whole test, so each step looks only at
            // the requests after this count.
            const size_t before = server->requestsTo("/comment/query").size();
            switch (step.act) {
                case Act::Open: s = open(); break;
                case Act::Refresh: s->refreshViewDidLoading(*s->refreshHeader); break;
                case Act::More: s->loadMoreViewDidLoading(*s->loadMoreFooter); break;
                // Page 2 is held for 0.3 s while page 1 answers at once with five rows. When the
                // late page arrives it must be dropped: the list ends with 5 rows on page 1, not
                // 15 on page 2.
                case Act::MoreThenRefresh:
                    s->loadMoreViewDidLoading(*s->loadMoreFooter);
                    s->refreshViewDidLoading(*s->refreshHeader);
                    // The rows stay while the pull-down is on its way.
                    EXPECT_EQ(s->dateArray.count(), 10u);
                    break;
            }
            idle();
            // Every answer scripted for this step was asked for, and nothing else.
            const auto sent = server->requestsTo("/comment/query");
            EXPECT_EQ(sent.size() - before, step.answers.size());
            for (size_t i = before; i < sent.size(); ++i) {
                EXPECT_EQ(argsOf(sent[i])["uid"].stringValue(), "7");
                EXPECT_EQ(argsOf(sent[i])["pageSize"].stringValue(), "10");
            }
            EXPECT_EQ(s->dateArray.count(), step.rows);
            EXPECT_EQ(s->tableView->numberOfRowsInSection(0), int(step.rows));
            EXPECT_EQ(s->pageNo, step.pageNo);
            EXPECT_EQ(s->loadMoreFooter->isLastPage, step.lastPage);
            if (!step.first.empty()) EXPECT_EQ(firstName(*s), step.first);
            EXPECT_EQ(bool(s->emptyView), step.empty);
        }
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

// The footer ends its loading before the page comes, so it is the last-page
// mark itself that must change its words: on the answer, with nothing else.
TEST_F(GuideComments, TheFooterSaysItIsOnTheLastPageAsSoonAsThatPageArrives) {
    answer(1, {10});
    answer(2, {5});
    auto s = open();
    Driver driver(window);
    EXPECT_EQ(s->loadMoreFooter->statusText(), "上拉加载更多");
    // Slow drags up, as a person reads down to the end, until one ends at the foot.
    auto dragUpUntilAsked = [&](size_t asked) {
        // Stops as soon as the wanted number of requests is reached, and after 20 drags at the
        // latest. A failed ASSERT in here leaves only the lambda, so the caller checks the request
        // count again itself.
        for (int i = 0; i < 20 && server->requestsTo("/comment/query").size() < asked; ++i) {
            ASSERT_TRUE(driver.drag({160, 500}, {160, 150}, 1).ok);
            idle();
        }
    };
    dragUpUntilAsked(2);
    ASSERT_EQ(server->requestsTo("/comment/query").size(), 2u);
    idle();
    EXPECT_EQ(s->dateArray.count(), 15u);
    EXPECT_EQ(s->loadMoreFooter->statusText(), "没有更多了");
    // Read down to the new end: the footer says so, and pulling up asks for nothing.
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(driver.drag({160, 500}, {160, 150}, 1).ok);
    idle();
    EXPECT_TRUE(driver.find(ViewQuery::text("没有更多了")));
    EXPECT_EQ(server->requestsTo("/comment/query").size(), 2u);
    EXPECT_EQ(s->loadMoreFooter->statusText(), "没有更多了");
    // A fresh full first page offers more again, at once.
    answer(1, {10});
    // The wheel brings the list back to its top first; only from there does the downward drag of
    // 300 points count as a pull-down.
    ASSERT_TRUE(driver.wheel({160, 300}, 0, -100000).ok);
    ASSERT_TRUE(driver.drag({160, 150}, {160, 450}, 0.5).ok);
    idle();
    ASSERT_EQ(server->requestsTo("/comment/query").size(), 3u);
    EXPECT_EQ(s->dateArray.count(), 10u);
    EXPECT_EQ(s->loadMoreFooter->statusText(), "上拉加载更多");
}

// Page 2 fails once and then succeeds. The number moves on only with a loaded page, so the second
// load-more must ask for page 2 again and not skip to 3.
TEST_F(GuideComments, PageNumbersSentFollowTheLoadedPages) {
    answer(1, {10});
    answer(2, {-1});
    answer(2, {10});
    auto s = open();
    s->loadMoreViewDidLoading(*s->loadMoreFooter);
    idle();
    EXPECT_EQ(toasts(), std::vector<std::string>{"加载失败"});
    s->loadMoreViewDidLoading(*s->loadMoreFooter);
    idle();
    std::vector<std::string> pages;
    for (auto& r : server->requestsTo("/comment/query")) pages.push_back(argsOf(r)["pageNo"].stringValue());
    EXPECT_EQ(pages, (std::vector<std::string>{"1", "2", "2"}));
}

TEST_F(GuideComments, RowShowsTimeStarsTextAndPictures) {
    auto s = open();
    const Value comment = Value::object({{"com_creatorName", "游客"},
                                         {"com_createDate", "1700000000999"},
                                         {"com_level", 3.5},
                                         {"com_content", "很好"},
                                         {"com_imgs", "http://img/a.jpg,http://img/b.jpg"}});
    auto cell = std::dynamic_pointer_cast<YTComment15TableViewCell>(s->makeRow(comment));
    ASSERT_TRUE(cell);
    // The date is in milliseconds. 1700000000 s is 22:13:20 on 14 November in UTC and 06:13:20 the
    // next day at UTC+8; the remaining 999 ms are cut off, not rounded up.
    EXPECT_EQ(cell->dateLab->text(), "2023-11-15 06:13:20");
    EXPECT_DOUBLE_EQ(cell->pinFenView->score(), 3.5);
    EXPECT_FALSE(cell->pinFenView->selectable());
    std::vector<double> stars;
    // A score of 3.5 fills three stars, half of the fourth and none of the fifth.
    for (auto& v : cell->pinFenView->starViewArr) stars.push_back(v->percent());
    EXPECT_EQ(stars, (std::vector<double>{1, 1, 1, 0.5, 0}));
    int pictures = 0;
    for (auto& v : cell->contentView()->subviews())
        if (v->accessibilityIdentifier == "commentPicture") ++pictures;
    EXPECT_EQ(pictures, 2);
    // Three pictures share a row's width: (320 - 50) / 3 = 90 points each, and two thirds of that,
    // 60, is the height. Two pictures fit on one line, so they add 60 plus the margins of 10 and
    // 15.
    const double m = (320 - 50) / 3.0;
    EXPECT_DOUBLE_EQ(cell->frame().height(), cell->commentLab->frame().maxY() + 10 + m * 2 / 3 + 15);

    // Without pictures the row ends 10 points below the text. A level that isn't a number must
    // still give a row, and a comment with no avatar address gets the bundled picture, unlike one
    // whose address is still loading.
    auto plain = std::dynamic_pointer_cast<YTComment15TableViewCell>(
        s->makeRow(Value::object({{"com_content", "好"}, {"com_imgs", ""}, {"com_level", "x"}})));
    EXPECT_DOUBLE_EQ(plain->frame().height(), plain->commentLab->frame().maxY() + 10);
    EXPECT_EQ(plain->iconImgView->image()->name(), "me_pass_img1");
    // The size goes in before the extension. Rows load this smaller picture, while the viewer is
    // given the full addresses.
    EXPECT_EQ(YTTravelCommentViewController::thumbnailAddress("http://img/a.jpg"), "http://img/a_300x200.jpg");
}

// An author's avatar shows nothing until its picture arrives and nothing in
// place of one that failed; a later row asks the failed address again.
TEST_F(GuideComments, AnAvatarHasNoStandInAndAFailedAddressIsAskedAgain) {
    auto s = open();
    const std::string icon = server->url("/pic/avatar.png");
    server->script("/pic/avatar.png", {404, {}, "no", "text/plain"});
    auto row = [&] {
        return std::dynamic_pointer_cast<YTComment15TableViewCell>(
            s->makeRow(Value::object({{"com_creatorIcon", icon}, {"com_content", "好"}})));
    };
    auto first = row();
    ASSERT_TRUE(first);
    // Checked before the loop has run, so the answer can't have been handled yet.
    EXPECT_FALSE(first->iconImgView->image());
    idle();
    advance(0);
    EXPECT_FALSE(first->iconImgView->image());
    EXPECT_EQ(server->requestsTo("/pic/avatar.png").size(), 1u);

    auto png = encodePng(*Image::solid(40, 40, 200, 60, 60));
    ASSERT_TRUE(png);
    server->script("/pic/avatar.png", {200, {}, std::string(png->begin(), png->end()), "image/png"});
    auto second = row();
    idle();
    advance(0);
    // The count covers both rows: the second request proves that the earlier 404 was not
    // remembered for this address.
    EXPECT_EQ(server->requestsTo("/pic/avatar.png").size(), 2u);
    ASSERT_TRUE(second->iconImgView->image());
    EXPECT_EQ(second->iconImgView->image()->pixelWidth(), 40);
}

TEST_F(GuideComments, TappingASecondPictureOpensThatCommentsSecondFullPicture) {
    server->scriptHandler("/comment/query", [](const testsupport::RecordedRequest&) {
        // The first comment has a picture of its own so that the index is put to the test: b.jpg
        // is at 1 within its comment but would be at 2 if counted across the list.
        Value rows = Value::array({Value::object({{"com_content", "一"}, {"com_imgs", "http://img/x.jpg"}}),
                                   Value::object({{"com_content", "二"},
                                                  {"com_imgs", "http://img/a.jpg,http://img/b.jpg"}})});
        return testsupport::Scripted{200, {}, ok(rows).toJson()};
    });
    auto s = open();
    auto cell = s->tableView->cellForRowAtIndexPath({0, 1});
    ASSERT_TRUE(cell);
    std::vector<ViewPtr> buttons;
    for (auto& v : cell->contentView()->subviews())
        if (v->accessibilityIdentifier == "commentPicture") buttons.push_back(v);
    ASSERT_EQ(buttons.size(), 2u);
    tapOn(buttons[1]);
    settle();
    auto viewer = std::dynamic_pointer_cast<YTPhotoScrollViewController>(nav->presentedViewController());
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->imgIndex, 1);
    EXPECT_EQ(viewer->imgArray, Value::array({"http://img/a.jpg", "http://img/b.jpg"}));
}

// Each picture of a comment fills its frame keeping its proportions, and the
// frame cuts the rest: a wide picture shows its middle across the whole frame
// with a sliver of each end, a tall one only its middle; nothing is drawn at
// its own size in the middle of the frame, nothing squashed, and the rounded
// corners are clear.
TEST_F(GuideComments, PicturesFillTheirFramesAtTheirOwnProportions) {
    enum class Shown { Red, Green, Blue, Clear };
    struct Probe {
        double fx, fy;  // fractions of the view's size
        Shown want;
    };
    struct Case {
        std::string what;
        bool avatar;  // else the comment's first picture
        bool wide;
        std::vector<Probe> probes;
    };
    const std::vector<Probe> allRed = {{0.05, 0.5, Shown::Red}, {0.5, 0.5, Shown::Red}, {0.95, 0.5, Shown::Red},
                                       {0.5, 0.05, Shown::Red}, {0.5, 0.95, Shown::Red}};
    // 60 x 20 into 90 x 60: three times its size, 15 points of each end cut off.
    const std::vector<Probe> wideInPicture = {{0.08, 0.5, Shown::Green}, {0.25, 0.5, Shown::Red},
                                              {0.5, 0.05, Shown::Red},   {0.5, 0.95, Shown::Red},
                                              {0.75, 0.5, Shown::Red},   {0.92, 0.5, Shown::Blue}};
    // Measured from the centre, (0.1, 0.5) is 0.4 of the size away and inside the circle of radius
    // 0.5; (0.1, 0.1) is about 0.57 away and so must be clear.
    const std::vector<Probe> roundAvatar = {{0.1, 0.5, Shown::Red}, {0.9, 0.5, Shown::Red}, {0.5, 0.1, Shown::Red},
                                            {0.5, 0.9, Shown::Red}, {0.5, 0.5, Shown::Red}, {0.1, 0.1, Shown::Clear},
                                            {0.9, 0.9, Shown::Clear}};
    const Case cases[] = {
        {"comment picture, wide", false, true, wideInPicture},
        {"comment picture, tall", false, false, allRed},
        {"author's avatar, wide", true, true, roundAvatar},
        {"author's avatar, tall", true, false, roundAvatar},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const testsupport::Bands b = testsupport::bands(c.wide);
        const std::string png = testsupport::pngOf(b);
        ASSERT_FALSE(png.empty());
        const std::string name = c.wide ? "wide" : "tall";
        // Both addresses are needed: an avatar is fetched at the address given, a comment's
        // picture at its thumbnail address, which turns wide.jpg into wide_300x200.jpg.
        server->script("/pic/" + name + ".png", {200, {}, png, "image/png"});
        server->script("/pic/" + name + "_300x200.jpg", {200, {}, png, "image/png"});
        const Value comment =
            c.avatar ? Value::object({{"com_content", "好"}, {"com_creatorIcon", server->url("/pic/" + name + ".png")}})
                     : Value::object({{"com_content", "好"}, {"com_imgs", server->url("/pic/" + name + ".jpg")}});
        // The comment is captured by value because the handler stays on the server after this turn
        // of the loop has ended.
        server->scriptHandler("/comment/query", [comment](const testsupport::RecordedRequest&) {
            return testsupport::Scripted{200, {}, ok(Value::array({comment})).toJson()};
        });
        auto s = open();
        auto cell = std::dynamic_pointer_cast<YTComment15TableViewCell>(s->tableView->cellForRowAtIndexPath({0, 0}));
        ASSERT_TRUE(cell);
        advance(0);
        idle();
        ViewPtr shown = cell->iconImgView;
        if (!c.avatar) {
            // Cleared first, so that a row without a picture button fails the ASSERT below instead
            // of testing the avatar by mistake.
            shown = nullptr;
            for (auto& v : cell->contentView()->subviews())
                if (v->accessibilityIdentifier == "commentPicture") shown = v;
            ASSERT_TRUE(shown);
            auto button = std::dynamic_pointer_cast<Button>(shown);
            ASSERT_TRUE(button && button->currentImage());
            EXPECT_EQ(button->currentImage()->pixelWidth(), b.width);  // the picture arrived
            EXPECT_DOUBLE_EQ(shown->W(), 90);
            EXPECT_DOUBLE_EQ(shown->H(), 60);
        } else {
            ASSERT_TRUE(cell->iconImgView->image());
            EXPECT_EQ(cell->iconImgView->image()->pixelWidth(), b.width);
        }
        auto img = renderViewTree(*shown, shown->bounds().size, 2);
        ASSERT_TRUE(img);
        const int w = img->pixelWidth(), h = img->pixelHeight();
        // For the wide picture at three times its size, the frame shows source columns 15 to 45. A
        // probe at 0.08 of 90 points lands on column 15 + 7.2 / 3 = 17.4, still in the left band,
        // and one at 0.25 on column 22.5, in the middle band.
        for (const Probe& p : c.probes) {
            const auto px = img->pixel(std::min(w - 1, int(w * p.fx)), std::min(h - 1, int(h * p.fy)));
            SCOPED_TRACE(std::to_string(p.fx) + ", " + std::to_string(p.fy));
            switch (p.want) {
                case Shown::Red: EXPECT_TRUE(testsupport::isRed(px)); break;
                case Shown::Green: EXPECT_TRUE(testsupport::isGreen(px)); break;
                case Shown::Blue: EXPECT_TRUE(testsupport::isBlue(px)); break;
                case Shown::Clear: EXPECT_EQ(px[3], 0); break;
            }
        }
        // The rounded corners cut the picture off.
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{w - 1, 0}, std::pair{0, h - 1}, std::pair{w - 1, h - 1}})
            EXPECT_EQ(img->pixel(x, y)[3], 0) << x << ", " << y;
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

// The first "://" follows objc, and the second one, inside the text, ends the command. What lies
// between "?/?" and that point is the argument, so "://x" is lost.
TEST(GuideIntroduction, CommandsAreCutAtTheSecondSeparator) {
    auto r = WebBridge::readBridgeRequest("objc://showToast?/?see http://x", false);
    ASSERT_TRUE(r.call);
    EXPECT_EQ(r.call->argument, "see http");
}

TEST_F(GuideComments, IntroductionPageLoadsTheGuidesPage) {
    html("/city/jsp/guide/tadeziliao");
    auto s = std::make_shared<TYTravelInformationViewController>();
    s->guideId = "7";
    push(s);
    idle();
    EXPECT_EQ(s->titleLab->text(), "TA的资料");
    EXPECT_EQ(s->webView->frame(), (Rect{0, 0, 320, 568}));
    EXPECT_EQ(s->webView->currentURL(), TYTravelInformationViewController::pageAddress("7"));
    EXPECT_EQ(s->webView->pageText(), "<html>page</html>");
    // An objc address is a command to the app, not a page: the navigation is refused and the reply
    // comes as a script run in the page.
    EXPECT_FALSE(s->webView->navigate("objc://getSession?/?"));
    ASSERT_EQ(s->webView->evaluatedScripts().size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this checks the call's
    // beginning and leaves the session's contents open.
    EXPECT_EQ(s->webView->evaluatedScripts()[0].rfind("setSession('", 0), 0u);
}

}  // namespace

// The featured-lines pane: paging, the answer cache, the banner, rows and taps.

#include <gtest/gtest.h>

#include "platform/automation/Driver.h"

#include <algorithm>
#include <map>
#include <vector>

#include "discover/FindingPanesFixture.h"
#include "discover/YTChoiceTableViewCell.h"
#include "discover/YTChoiceView.h"
#include "net/DataInfo.h"
#include "platform/ui/ViewController.h"

using namespace plat;
using findingtest::FindingPanesFixture;

namespace {

// One scripted answer. With rows left at 0 the server still answers successfully, with an empty
// list, which is not the same as the refusal of -1. The tag goes into the row ids, so {20, "b"} on
// page 1 gives b-1-0 to b-1-19 and a test can tell which answer filled the list. A held answer
// waits at the gate until the test releases it.
struct Reply {
    int rows = 0;  // -1: the server refuses the page
    std::string tag = "a";
    bool held = false;
};

// Keeps what the pane hands to its delegate, so that a test can check both how many taps came
// through and which line or advert each one carried.
struct Recorder : ChoiceDelegate {
    std::vector<Value> lines, adverts;
    void choiceIndexPathDic(const Value& dic) override { lines.push_back(dic); }
    void choiceCycleScrollViewdidSelectDic(const Value& dic) override { adverts.push_back(dic); }
};

class FeaturedLines : public FindingPanesFixture {
protected:
    // Answers of each page in turn; the last one repeats.
    void scriptPages(std::map<int, std::vector<Reply>> replies) {
        // The handler outlives this call and may run for two requests at once, so the script and
        // the counts are shared objects that it holds by value, guarded by one mutex.
        auto state = std::make_shared<std::map<int, std::vector<Reply>>>(std::move(replies));
        auto counts = std::make_shared<std::map<int, size_t>>();
        auto mu = std::make_shared<std::mutex>();
        // The handler keeps the gate that is current now. A test that wants a fresh gate has to
        // replace it before calling scriptPages.
        auto gate = this->gate;
        server->scriptHandler("/choice/getGameList", [state, counts, mu, gate](const testsupport::RecordedRequest& r) {
            auto args = Value::parse(r.formField("plainText")).value_or(Value());
            const int page = int(args["pageNO"].intValue());
            Reply reply;
            {
                std::lock_guard<std::mutex> lock(*mu);
                auto& list = (*state)[page];
                size_t& n = (*counts)[page];
                // With {{-1}, {20}} the first request is refused and the second and later ones get
                // 20 rows, because the index stops at size - 1. A page without a script finds an
                // empty list and keeps the default Reply, a successful answer with no rows.
                if (!list.empty()) reply = list[std::min(n, list.size() - 1)];
                // Counting happens before the wait, so a held request has already used up its
                // place and the next request for the same page gets the next answer.
                ++n;
            }
            // The wait is outside the lock. Inside it, a held answer would also stop the requests
            // that are meant to overtake it.
            if (reply.held) gate->wait();
            const Value body = reply.rows < 0 ? failed("第" + std::to_string(page) + "页失败")
                                              : ok(Value::object({{"gameInfo", lines(reply.tag, page, reply.rows)}}));
            return testsupport::Scripted{200, {}, body.toJson()};
        });
    }
    std::shared_ptr<YTChoiceView> makePane() {
        auto pane = std::make_shared<YTChoiceView>(Rect{0, 64, 320, 444}, Value::array());
        window->addSubview(pane);
        return pane;
    }
    // The result is sorted, so comparing it shows which pages were asked and how often, but not in
    // which order.
    std::vector<int> pagesAsked() {
        std::vector<int> out;
        for (auto& r : server->requestsTo("/choice/getGameList"))
            out.push_back(int(Value::parse(r.formField("plainText")).value_or(Value())["pageNO"].intValue()));
        // Two loads at once reach the server in either order.
        std::sort(out.begin(), out.end());
        return out;
    }
    static void loadMore(YTChoiceView& pane) {
        auto& tv = *pane.choiceTableView;
        // The footer's position is read below, so the layout has to be up to date first.
        tv.layoutIfNeeded();
        tv.setContentOffset({0, 0});
        // Stops with the footer's top 10 points above the lower edge of the table. With the footer
        // at 4000 and a table 444 high the offset is 3566, and the visible part ends at 4010.
        tv.dragTo({0, pane.footer->frame().y() - tv.bounds().height() + 10});
    }
    static void pullDown(YTChoiceView& pane) { pane.choiceTableView->dragTo({0, -80}); }
    static std::string firstId(const YTChoiceView& pane) { return pane.dataAry[size_t(0)]["id"].stringValue(); }
    static std::string lastId(const YTChoiceView& pane) {
        // An empty list gives "", since count() - 1 would not be a valid index there.
        return pane.dataAry.count() ? pane.dataAry[pane.dataAry.count() - 1]["id"].stringValue() : "";
    }
};

// ---- paging, one table of sequences ----

struct PagingCase {
    const char* name;
    std::map<int, std::vector<Reply>> replies;
    // Pages asked, in order of page number.
    // "more", "pull", "settle", "settle-held" (one answer stays held), "release",
    // "rows=<n>/<first id>" checks the rows at that point.
    std::vector<std::string> steps;
    // In ascending order like the result of pagesAsked(), with a page repeated for each time it
    // was asked.
    std::vector<int> pagesAsked;
    size_t rows;
    std::string first, last;
    bool lastPage;
    // The page the list stands at when the steps are done. A failed page 2 does not move it on,
    // and a pull-down that is answered puts it back to 1.
    int pageNO;
};

// A page of fewer than 20 rows is the last one. In the first case 20 + 20 + 5 gives 45 rows, and
// the third "more" sends nothing, so the pages asked stay 1, 2, 3. The cases with held answers set
// two loads against each other: where page 2 comes after the refreshed page 1, it is dropped, and
// the list stays at 20 rows tagged b instead of growing to 40. Likewise an old page 1 may not
// replace the 7 rows of a newer one.
const std::vector<PagingCase> kPaging = {
    {"PagesOfTwentyThenAShortPageMarksTheLast",
     {{1, {{20}}}, {2, {{20}}}, {3, {{5}}}},
     {"settle", "more", "settle", "more", "settle", "more", "settle"},
     {1, 2, 3}, 45, "a-1-0", "a-3-4", true, 3},
    {"AnEmptyPageAfterAFullOneMarksTheLast",
     {{1, {{20}}}, {2, {{0}}}},
     {"settle", "more", "settle", "more", "settle"},
     {1, 2}, 20, "a-1-0", "a-1-19", true, 2},
    {"AShortFirstPageMarksTheLastAtOnce",
     {{1, {{7}}}},
     {"settle", "more", "settle"},
     {1}, 7, "a-1-0", "a-1-6", true, 1},
    {"AFailedPageKeepsThePageNumberAndIsAskedAgain",
     {{1, {{20}}}, {2, {{-1}, {20}}}, {3, {{5}}}},
     {"settle", "more", "settle", "rows=20/a-1-0", "more", "settle", "more", "settle"},
     {1, 2, 2, 3}, 45, "a-1-0", "a-3-4", true, 3},
    {"AFailedFirstPageLeavesTheListEmptyAndAPullDownFillsIt",
     {{1, {{-1}, {20}}}},
     {"settle", "rows=0/", "pull", "settle"},
     {1, 1}, 20, "a-1-0", "a-1-19", false, 1},
    {"PullDownDuringALoadMoreWhoseAnswerComesLast",
     {{1, {{20, "a"}, {20, "b"}}}, {2, {{20, "a", true}}}},
     {"settle", "more", "pull", "rows=20/a-1-0", "settle-held", "rows=20/b-1-0", "release"},
     {1, 1, 2}, 20, "b-1-0", "b-1-19", false, 1},
    {"PullDownDuringALoadMoreWhoseAnswerComesFirst",
     {{1, {{20, "a"}, {20, "b", true}}}, {2, {{20}}}},
     {"settle", "more", "pull", "settle-held", "rows=20/a-1-0", "release"},
     {1, 1, 2}, 20, "b-1-0", "b-1-19", false, 1},
    {"AStaleFirstPageDoesNotReplaceANewerOne",
     {{1, {{20, "old", true}, {7, "new"}}}},
     {"settle-held", "pull", "settle-held", "rows=7/new-1-0", "release"},
     {1, 1}, 7, "new-1-0", "new-1-6", true, 1},
    {"APullDownAfterTheLastPageStartsAfresh",
     {{1, {{20, "a"}, {20, "b"}}}, {2, {{3}}}},
     {"settle", "more", "settle", "rows=23/a-1-0", "pull", "settle", "more", "settle"},
     {1, 1, 2, 2}, 23, "b-1-0", "a-2-2", true, 2},
};

class Paging : public FeaturedLines, public ::testing::WithParamInterface<PagingCase> {};

// Plays the steps of one case against a new pane and then compares the end state. The checks
// between the steps catch a list that is wrong for a while but right again at the end.
TEST_P(Paging, Sequence) {
    const PagingCase& c = GetParam();
    scriptPages(c.replies);
    auto pane = makePane();
    for (const auto& step : c.steps) {
        SCOPED_TRACE(step);
        if (step == "more") {
            loadMore(*pane);
        } else if (step == "pull") {
            // The server has not answered yet at this point, so the rows must be the same right
            // after the pull.
            const size_t before = pane->dataAry.count();
            pullDown(*pane);
            EXPECT_TRUE(pane->header->isLoading());
            EXPECT_EQ(pane->dataAry.count(), before) << "a pull-down keeps the rows until its answer";
        } else if (step == "settle") {
            settle();
        } else if (step == "settle-held") {
            // The argument is the number of answers still held at the gate. Waiting for those as
            // well would not end before the release.
            settle(1);
        } else if (step == "release") {
            release();
        } else if (step.rfind("rows=", 0) == 0) {
            // "rows=20/a-1-0" splits into the count 20 and the first id a-1-0. For "rows=0/" there
            // is no row to compare, so the id is left out.
            auto parts = componentsSeparatedBy(step.substr(5), "/");
            EXPECT_EQ(pane->dataAry.count(), size_t(std::stoi(parts[0])));
            if (pane->dataAry.count()) EXPECT_EQ(firstId(*pane), parts[1]);
        }
    }
    EXPECT_EQ(pagesAsked(), c.pagesAsked);
    EXPECT_EQ(pane->dataAry.count(), c.rows);
    EXPECT_EQ(pane->choiceTableView->numberOfRowsInSection(0), int(c.rows));
    if (c.rows) {
        EXPECT_EQ(firstId(*pane), c.first);
        EXPECT_EQ(lastId(*pane), c.last);
    }
    EXPECT_EQ(bool(pane->footer->isLastPage), c.lastPage);
    EXPECT_EQ(pane->footer->text(), c.lastPage ? AutoLoadFooterView::kLastPageText : AutoLoadFooterView::kMoreText);
    // Both spinners must have stopped, also in the cases where an answer was overtaken and its
    // rows were dropped.
    EXPECT_FALSE(pane->footer->isLoading());
    EXPECT_FALSE(pane->header->isLoading());
    EXPECT_EQ(pane->pageNO, c.pageNO);
}

// Googletest accepts only letters, digits and underscores in these names and wants them unique, so
// a new case needs a name of that form.
INSTANTIATE_TEST_SUITE_P(FeaturedLines, Paging, ::testing::ValuesIn(kPaging),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FeaturedLines, TheRequestAsksForTwentyByPageAndAFailureShowsItsMessage) {
    scriptPages({{1, {{20}}}, {2, {{-1}}}});
    auto pane = makePane();
    settle();
    loadMore(*pane);
    EXPECT_TRUE(pane->footer->isLoading());
    // While the footer is loading it shows no text at all.
    EXPECT_EQ(pane->footer->text(), "");
    settle();
    auto reqs = server->requestsTo("/choice/getGameList");
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].formField("id"), "I");
    // The whole argument object is compared, so an extra key would fail too. Both numbers travel
    // as strings.
    EXPECT_EQ(Value::parse(reqs[0].formField("plainText")).value_or(Value()),
              Value::object({{"pageSize", "20"}, {"pageNO", "1"}}));
    EXPECT_EQ(Value::parse(reqs[1].formField("plainText")).value_or(Value())["pageNO"], Value("2"));
    // Exactly one toast, with the server's own message; the successful first page shows none.
    EXPECT_EQ(toastsIn(pane), std::vector<std::string>{"第2页失败"});
    EXPECT_EQ(pane->dataAry.count(), 20u);
}

TEST_F(FeaturedLines, AFingerPullsTheListToRefreshAndDragsItToItsFootForMore) {
    scriptPages({{1, {{20}}}, {2, {{20}}}, {3, {{20}}}});
    auto pane = makePane();
    settle();
    ASSERT_EQ(pane->dataAry.count(), 20u);
    Driver driver;
    // Pulled down well past the header and let go.
    auto r = driver.drag({160, 150}, {160, 420}, 0.5);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(pane->header->isLoading());
    settle();
    // One request from the start and one from the pull, both for page 1.
    EXPECT_EQ(pagesAsked(), (std::vector<int>{1, 1}));
    EXPECT_FALSE(pane->header->isLoading());
    EXPECT_EQ(pane->dataAry.count(), 20u);
    // Dragged up, a screen at a time, until the last row and the footer show.
    auto& tv = *pane->choiceTableView;
    // A row is about 242 points high, so 20 rows take some 4830 points, and at 300 points a drag
    // the foot is about 15 drags away if nothing coasts. The limit of 40 leaves room and still
    // ends the loop if page 2 is never asked. The loop stops as soon as a third request is on
    // record.
    for (int i = 0; i < 40 && pagesAsked().size() < 3; ++i) {
        ASSERT_TRUE(driver.drag({160, 450}, {160, 150}, 0.5).ok);
        settle();
    }
    EXPECT_EQ(pagesAsked(), (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(pane->dataAry.count(), 40u);
    EXPECT_GT(tv.contentOffset().y, 0);
}

// A pull let go in the window: the list settles over a third of a second; the
// answer comes while it settles (the loopback server's way) or after it.
TEST_F(FeaturedLines, APullLetGoInTheWindowShowsLoadingAndReturnsWhenItsAnswerComes) {
    for (const bool answerAfterTheSettle : {false, true}) {
        SCOPED_TRACE(answerAfterTheSettle ? "answer after the settle" : "answer during the settle");
        // Has to come before scriptPages, which copies the gate into the handler, and it gives
        // each pass a gate that nobody has opened yet.
        gate = std::make_shared<findingtest::Gate>();
        // The first answer fills the list with rows tagged a. The second, for the pull, is tagged
        // b and is held in the second pass only.
        scriptPages({{1, {{20, "a"}, {20, "b", answerAfterTheSettle}}}});
        auto pane = makePane();
        settle();
        ASSERT_EQ(firstId(*pane), "a-1-0");
        auto& tv = *pane->choiceTableView;
        // A finger pulls down 270 points over eight display frames and lifts.
        const Point from{160, 150}, to{160, 420};
        window->touchBegin(from);
        for (int i = 1; i <= 8; ++i) {
            // The clock moves one frame before each move of 33.75 points, so the pull takes 8/60
            // of a second instead of happening in one jump.
            advance(1.0 / 60);
            window->touchMove({from.x, from.y + (to.y - from.y) * i / 8});
        }
        // The finger is far enough down but still on the glass, so the header asks to be let go;
        // loading starts with the lift.
        EXPECT_EQ(pane->header->statusText(), "松开刷新");
        window->touchEnd(to);
        EXPECT_TRUE(pane->header->isLoading());
        EXPECT_EQ(pane->header->statusText(), "加载中...");
        settle(answerAfterTheSettle ? 1 : 0);
        if (answerAfterTheSettle) {
            // A full second is well past the third of a second the list needs to settle, so the
            // offset read next is its resting place.
            advance(1);
            EXPECT_EQ(tv.contentOffset().y, -RefreshHeaderView::kHeight) << "rests with the header showing";
            EXPECT_EQ(pane->header->statusText(), "加载中...");
            gate->open();
            settle();
        }
        // Gives the list time to slide back before its inset and offset are compared with 0.
        advance(1);
        EXPECT_EQ(firstId(*pane), "b-1-0");
        EXPECT_FALSE(pane->header->isLoading());
        EXPECT_EQ(pane->header->statusText(), "下拉刷新");
        EXPECT_EQ(tv.contentInset().top, 0);
        EXPECT_EQ(tv.contentOffset().y, 0) << "the list is back over the header";
        // The next pass puts its pane in the same place in the same window, where a leftover one
        // could take the touches.
        pane->removeFromSuperview();
    }
}

TEST_F(FeaturedLines, AnEmptyListWhoseFirstPageFailedSaysSoAndRowsTakeThatAway) {
    scriptPages({{1, {{-1}, {20}}}, {2, {{-1}}}});
    auto pane = makePane();
    settle();
    // The notice sits inside the table under its own tag, so it can be looked up without knowing
    // its class.
    ASSERT_TRUE(pane->choiceTableView->viewWithTag(YTBaseView::kListLoadFailedTag));
    pullDown(*pane);
    settle();
    EXPECT_EQ(pane->dataAry.count(), 20u);
    EXPECT_FALSE(pane->choiceTableView->viewWithTag(YTBaseView::kListLoadFailedTag));
    // A failed later page leaves the rows alone.
    loadMore(*pane);
    settle();
    EXPECT_EQ(pane->dataAry.count(), 20u);
    EXPECT_FALSE(pane->choiceTableView->viewWithTag(YTBaseView::kListLoadFailedTag));
}

TEST_F(FeaturedLines, AFooterDragWhileTheFirstPageIsOutAsksForNothing) {
    // The cached list shows while page 1 is out; its next page means nothing.
    net::AnswerCacheStore::shared()->storeAnswer("MyChoiceView",
                                                 ok(Value::object({{"gameInfo", lines("c", 1, 20)}})).toJson());
    scriptPages({{1, {{20, "a", true}}}});
    auto pane = makePane();
    // Page 1 is still held, so the 20 rows on show are the cached ones tagged c.
    settle(1);
    loadMore(*pane);
    EXPECT_FALSE(pane->footer->isLoading());
    release();
    // Read after the release, so a request for page 2 that was merely put off until page 1 arrived
    // would show up here as well.
    EXPECT_EQ(pagesAsked(), (std::vector<int>{1}));
    EXPECT_EQ(firstId(*pane), "a-1-0");
    EXPECT_EQ(pane->pageNO, 1);
}

TEST_F(FeaturedLines, AFilterResultIsNotReplacedByAnAnswerAlreadyOutButAPullDownBringsTheListBack) {
    scriptPages({{1, {{20, "a", true}, {20, "b"}}}});
    auto pane = makePane();
    settle(1);
    // What the root screen does with a filter result.
    pane->dataAry = lines("f", 1, 2);
    pane->choiceTableView->reloadData();
    pane->footer->isLastPage = true;
    release();
    EXPECT_EQ(pane->dataAry.count(), 2u);
    EXPECT_EQ(firstId(*pane), "f-1-0");
    EXPECT_TRUE(pane->footer->isLastPage);

    // A pull made after the filter result is a new wish for the full list, so its answer, tagged
    // b, replaces the filtered rows and clears the last-page mark.
    pullDown(*pane);
    settle();
    EXPECT_EQ(pane->dataAry.count(), 20u);
    EXPECT_EQ(firstId(*pane), "b-1-0");
    EXPECT_FALSE(pane->footer->isLastPage);
}

TEST_F(FeaturedLines, APullDownOvertakenByAFilterResultStillStopsItsSpinner) {
    scriptPages({{1, {{20, "a"}, {20, "b", true}}}});
    auto pane = makePane();
    settle();
    pullDown(*pane);
    settle(1);
    pane->dataAry = lines("f", 1, 3);
    pane->choiceTableView->reloadData();
    pane->footer->isLastPage = true;
    // The late answer has two effects to tell apart: its rows are dropped, but the header it was
    // loading for must still come to rest.
    release();
    EXPECT_FALSE(pane->header->isLoading());
    EXPECT_EQ(firstId(*pane), "f-1-0");
}

// ---- the answer cache ----

TEST_F(FeaturedLines, OnlyPageOneIsCachedAndASecondStartWithTheServerDownShowsIt) {
    // With both pages loaded the list holds 40 rows. The cached answer must still begin with
    // a-1-0, which it would not if page 2 had been stored over page 1.
    scriptPages({{1, {{20}}}, {2, {{20}}}});
    {
        auto pane = makePane();
        settle();
        loadMore(*pane);
        settle();
        ASSERT_EQ(pane->dataAry.count(), 40u);
        pane->removeFromSuperview();
    }
    auto cached = net::AnswerCacheStore::shared()->cachedAnswer("MyChoiceView");
    ASSERT_TRUE(cached);
    EXPECT_EQ((*cached)["respBody"]["gameInfo"][size_t(0)]["id"], Value("a-1-0"));

    serverDown();
    auto pane = makePane();
    // Shown at once, before any answer.
    EXPECT_EQ(pane->dataAry.count(), 20u);
    EXPECT_EQ(firstId(*pane), "a-1-0");
    // Twenty cached rows are a full page, so more may follow.
    EXPECT_FALSE(pane->footer->isLastPage);
    idle();
    EXPECT_EQ(pane->dataAry.count(), 20u) << "a failed request keeps the cached rows";
    // The one toast belongs to the failed request for page 1.
    EXPECT_EQ(toastsIn(pane).size(), 1u);
    EXPECT_EQ(pane->pageNO, 1);
}

TEST_F(FeaturedLines, ACachedShortListIsTheLastPageUntilAFreshFirstPageArrives) {
    net::AnswerCacheStore::shared()->storeAnswer("MyChoiceView",
                                                 ok(Value::object({{"gameInfo", lines("c", 1, 7)}})).toJson());
    // The cached list has 7 rows and counts as the last page. The fresh page 1 has 20 and lifts
    // the mark, so the footer can ask for page 2, and 20 + 4 gives the 24 rows at the end.
    scriptPages({{1, {{20}}}, {2, {{4}}}});
    auto pane = makePane();
    EXPECT_EQ(pane->dataAry.count(), 7u);
    EXPECT_TRUE(pane->footer->isLastPage);
    settle();
    EXPECT_EQ(pane->dataAry.count(), 20u);
    EXPECT_FALSE(pane->footer->isLastPage) << "a fresh page 1 clears the mark";
    loadMore(*pane);
    settle();
    EXPECT_EQ(pagesAsked(), (std::vector<int>{1, 2}));
    EXPECT_EQ(pane->dataAry.count(), 24u);
}

TEST_F(FeaturedLines, CachedAnswersOfTheWrongShapeShowNothing) {
    // The four texts go wrong at different depths: no JSON at all, an array at the top, a string
    // where the rows belong, and a number where respBody should be an object.
    for (const char* text : {"not json", "[1,2]", R"({"respBody":{"gameInfo":"x"}})", R"({"respBody":7})"}) {
        SCOPED_TRACE(text);
        net::AnswerCacheStore::shared()->storeAnswer("MyChoiceView", text);
        // With the server down no answer can fill the list, so any row would have come from the
        // cache.
        serverDown();
        auto pane = makePane();
        EXPECT_EQ(pane->dataAry.count(), 0u);
        idle();
        pane->removeFromSuperview();
    }
}

// ---- banner ----

void cacheAdverts(const std::string& pvalue, const char* pkey = "static_properties_ADVERT") {
    // pvalue is itself JSON text inside a string, so the pane has to parse twice. The entry
    // "other" stands in front, which means the adverts must be found by their pkey and not by
    // position.
    const Value props = Value::object(
        {{"errCode", "0000"},
         {"respBody", Value::array({Value::object({{"pkey", "other"}, {"pvalue", "x"}}),
                                    Value::object({{"pkey", pkey}, {"pvalue", pvalue}})})}});
    net::AnswerCacheStore::shared()->storeAnswer("guanjianzi", props.toJson());
}

TEST_F(FeaturedLines, TheBannerTurnsEveryThreeSecondsAndHandsBackTheTappedAdvert) {
    const Value adverts = Value::array({Value::object({{"img", "http://127.0.0.1:1/a.jpg"}, {"url", "u1"}}),
                                        Value::object({{"img", "http://127.0.0.1:1/b.jpg"}, {"url", "u2"}})});
    // The cache has to be filled before makePane(), because the banner is expected as soon as the
    // pane exists.
    cacheAdverts(adverts.toJson());
    serverDown();
    auto pane = makePane();
    auto rec = std::make_shared<Recorder>();
    pane->delegate = rec;
    ASSERT_TRUE(pane->banner);
    // The banner takes 160 points and 5 more follow below it. Without adverts those 5 are all that
    // is left of the header.
    EXPECT_EQ(pane->choiceTableView->tableHeaderView()->frame().height(), 165);
    EXPECT_EQ(pane->banner->frame(), (Rect{0, 0, 320, 160}));
    EXPECT_EQ(pane->banner->imageURLs(), (std::vector<std::string>{"http://127.0.0.1:1/a.jpg", "http://127.0.0.1:1/b.jpg"}));
    EXPECT_EQ(pane->banner->pageControl()->numberOfPages(), 2);
    EXPECT_EQ(pane->banner->pageControl()->currentPageIndicatorTintColor(), Color::rgb(31, 132, 223));
    idle();
    EXPECT_EQ(pane->banner->currentIndex(), 0u);
    advance(3);
    EXPECT_EQ(pane->banner->currentIndex(), 1u);
    EXPECT_EQ(pane->banner->pageControl()->currentPage(), 1);
    tapOn(pane->banner);
    ASSERT_EQ(rec->adverts.size(), 1u);
    EXPECT_EQ(rec->adverts[0]["url"], Value("u2"));
    // With two adverts the next turn wraps from 1 to 0.
    advance(3);
    EXPECT_EQ(pane->banner->currentIndex(), 0u);
    // Without a delegate the tap goes nowhere, and the count stays at 1.
    pane->delegate.reset();
    tapOn(pane->banner);
    EXPECT_EQ(rec->adverts.size(), 1u);
}

// Under another screen the banner's timer waits: nothing turns and nothing
// wakes the loop for it; back on top it turns a whole interval later.
TEST_F(FeaturedLines, TheBannerRestsWhileAnotherScreenCoversIt) {
    const Value adverts = Value::array({Value::object({{"img", "http://127.0.0.1:1/a.jpg"}, {"url", "u1"}}),
                                        Value::object({{"img", "http://127.0.0.1:1/b.jpg"}, {"url", "u2"}}),
                                        Value::object({{"img", "http://127.0.0.1:1/c.jpg"}, {"url", "u3"}})});
    cacheAdverts(adverts.toJson());
    serverDown();
    // The pane needs a real navigation stack here, since being covered by a pushed screen is what
    // stops the timer.
    auto root = std::make_shared<ViewController>();
    auto nav = NavigationController::create(root);
    window->setRootViewController(nav);
    auto pane = std::make_shared<YTChoiceView>(Rect{0, 64, 320, 444}, Value::array());
    root->view()->addSubview(pane);
    ASSERT_TRUE(pane->banner);
    idle();
    EXPECT_TRUE(pane->banner->isTurning());
    advance(3);
    EXPECT_EQ(pane->banner->currentIndex(), 1u);

    nav->pushViewController(std::make_shared<ViewController>(), false);
    idle();
    EXPECT_FALSE(pane->banner->isTurning());
    EXPECT_LT(RunLoop::main().secondsUntilWork(), 0);  // nothing left to wake for
    // Ten turns would fit into 30 seconds and would take the banner from 1 to 2, since (1 + 10) %
    // 3 is 2, so a hidden turn could not go unnoticed.
    advance(30);
    EXPECT_EQ(pane->banner->currentIndex(), 1u);

    nav->popViewControllerAnimated(false);
    idle();
    EXPECT_TRUE(pane->banner->isTurning());
    // 2.9 and 0.1 seconds make one full interval from the moment the screen is back. Time that
    // passed under the other screen does not count towards it.
    advance(2.9);
    EXPECT_EQ(pane->banner->currentIndex(), 1u);
    advance(0.1);
    EXPECT_EQ(pane->banner->currentIndex(), 2u);
    pane->removeFromSuperview();
    // Taking the pane out of the window stops the timer too.
    EXPECT_FALSE(pane->banner->isTurning());
}

TEST_F(FeaturedLines, ASwipeTurnsTheBannerAndTheDotsAndTheTappedAdvertFollow) {
    const Value adverts = Value::array({Value::object({{"img", "http://127.0.0.1:1/a.jpg"}, {"url", "u1"}}),
                                        Value::object({{"img", "http://127.0.0.1:1/b.jpg"}, {"url", "u2"}}),
                                        Value::object({{"img", "http://127.0.0.1:1/c.jpg"}, {"url", "u3"}})});
    cacheAdverts(adverts.toJson());
    serverDown();
    auto pane = makePane();
    auto rec = std::make_shared<Recorder>();
    pane->delegate = rec;
    ASSERT_TRUE(pane->banner);
    idle();
    // The failed load's toast covers the pane for a moment.
    advance(toast::kShowSeconds + 0.01);
    // Makes sure that the wait for the toast did not already turn the banner, since the swipes
    // below count from 0.
    ASSERT_EQ(pane->banner->currentIndex(), 0u);
    // The driver works in window coordinates, so the banner's own bounds are converted first.
    const Rect at = pane->banner->convertRect(pane->banner->bounds(), nullptr);
    const double y = at.midY();
    Driver driver;
    // From 20 points inside the right edge to 20 points inside the left edge, 280 points on a
    // banner 320 wide.
    auto r = driver.drag({at.maxX() - 20, y}, {at.minX() + 20, y}, 0.2);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(pane->banner->currentIndex(), 1u);
    EXPECT_EQ(pane->banner->pageControl()->currentPage(), 1);
    ASSERT_TRUE(driver.drag({at.maxX() - 20, y}, {at.minX() + 20, y}, 0.2).ok);
    EXPECT_EQ(pane->banner->pageControl()->currentPage(), 2);
    tapOn(pane->banner);
    ASSERT_EQ(rec->adverts.size(), 1u);
    EXPECT_EQ(rec->adverts[0]["url"], Value("u3"));
    // The timer goes on from the page the finger left.
    advance(3);
    // From the third advert the timer wraps round to the first.
    EXPECT_EQ(pane->banner->currentIndex(), 0u);
    pane->delegate.reset();
}

TEST_F(FeaturedLines, TheHeaderFollowsTheCachedAdverts) {
    serverDown();
    {
        auto pane = makePane();
        EXPECT_FALSE(pane->choiceTableView->tableHeaderView()) << "no static properties: no header";
    }
    // An advert entry with an empty list still gives a header, the bare 5 points, whereas no entry
    // at all gives none.
    cacheAdverts("[]");
    {
        auto pane = makePane();
        ASSERT_TRUE(pane->choiceTableView->tableHeaderView());
        EXPECT_EQ(pane->choiceTableView->tableHeaderView()->frame().height(), 5);
        EXPECT_FALSE(pane->banner);
    }
    cacheAdverts("{broken");
    {
        auto pane = makePane();
        EXPECT_FALSE(pane->banner);
    }
    // The list is well formed but stands under another key, so it counts as no adverts.
    cacheAdverts("[{\"img\":\"x\"}]", "static_properties_OTHER");
    {
        auto pane = makePane();
        EXPECT_FALSE(pane->choiceTableView->tableHeaderView());
    }
    idle();
}

// ---- the console ----

// Each answer the server gives is written to the console once, with its rows
// and without what could be a secret; a refusal writes no received data.
TEST_F(FeaturedLines, EachServerAnswerIsWrittenToTheConsoleWithoutSecrets) {
    Value body = Value::object({{"gameInfo", lines("a", 1, 20)}, {"token", "tok-secret-3"}});
    server->scriptJson("/choice/getGameList", ok(body));
    // The capture starts before the pane is made, since the pane sends its first request by
    // itself.
    testing::internal::CaptureStderr();
    auto pane = makePane();
    settle();
    std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(pane->dataAry.count(), 20u);
    // This text opens the console line for received data, so counting it counts the answers
    // written.
    const std::string mark = "接收的数据 == ";
    auto times = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(times(said), 1u) << said;
    // Cuts out the line from the mark to the next line break. Finding both the first and the last
    // row id in it shows that the 20 rows were written whole and on one line.
    const std::string line = said.substr(said.find(mark), said.find('\n', said.find(mark)) - said.find(mark));
    EXPECT_NE(line.find("a-1-0"), std::string::npos) << line;
    EXPECT_NE(line.find("a-1-19"), std::string::npos) << line;
    // Searched in everything that was written and not just in the data line, so the token may not
    // turn up elsewhere either.
    EXPECT_EQ(said.find("tok-secret-3"), std::string::npos) << said;

    // The next page, then a refused one.
    server->scriptJson("/choice/getGameList", ok(Value::object({{"gameInfo", lines("b", 2, 3)}})));
    testing::internal::CaptureStderr();
    loadMore(*pane);
    settle();
    said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(times(said), 1u) << said;
    EXPECT_NE(said.find("b-2-2"), std::string::npos) << said;
    server->scriptJson("/choice/getGameList", failed("刷新失败"));
    testing::internal::CaptureStderr();
    pullDown(*pane);
    settle();
    said = testing::internal::GetCapturedStderr();
    // The refusal has no rows to show, so the mark must be missing from the output.
    EXPECT_EQ(times(said), 0u) << said;
}

// ---- rows ----

TEST_F(FeaturedLines, ARowShowsItsLineAndATapHandsItOn) {
    scriptPages({{1, {{3}}}});
    auto pane = makePane();
    auto rec = std::make_shared<Recorder>();
    pane->delegate = rec;
    settle();
    // 310 / 6 * 4 is about 206.7, and with the 35 points below it a row is about 241.7 high.
    EXPECT_DOUBLE_EQ(pane->choiceTableView->rowHeight(), 310.0 / 6 * 4 + 35);
    // Row 1 is the second line, which is why its title ends in a-1-1.
    auto cell = std::dynamic_pointer_cast<YTChoiceTableViewCell>(pane->choiceTableView->cellForRowAtIndexPath({0, 1}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->daTitleLab->text(), "线路a-1-1");
    EXPECT_EQ(cell->reduBtn->currentTitle(), " 12");
    EXPECT_EQ(cell->cityBtn->currentTitle(), " 泰国 清迈");
    // The place starts under the guide's name, not centred in its button.
    cell->cityBtn->layoutIfNeeded();
    EXPECT_EQ(cell->cityBtn->frame().x(), cell->nameLab->frame().x());
    EXPECT_EQ(cell->cityBtn->imageView()->frame().x(), 0);
    EXPECT_EQ(cell->dayBtn->currentTitle(), "3天");
    ASSERT_TRUE(cell->moneyLab->attributedText());
    EXPECT_EQ(cell->moneyLab->attributedText()->text, "￥1280.00起");
    EXPECT_EQ(cell->chips().size(), 2u);
    EXPECT_EQ(cell->chips()[0]->frame().y(), 310.0 / 6 * 4 + 6);

    ASSERT_TRUE(pane->choiceTableView->tapRow({0, 2}));
    ASSERT_EQ(rec->lines.size(), 1u);
    EXPECT_EQ(rec->lines[0]["id"], Value("a-1-2"));
    // The row must not stay selected once the tap has been handed on.
    EXPECT_FALSE(pane->choiceTableView->indexPathForSelectedRow());
}

TEST_F(FeaturedLines, PriceTextIsTheFirstPriceInTwoSizesAndMissingPricesShowNothing) {
    struct Case {
        const char* json;
        const char* text;
    } cases[] = {{R"({"price":[1280]})", "￥1280.00起"},
                 {R"({"price":["99.5",3]})", "￥99.50起"},
                 {R"({"price":[]})", ""},
                 {R"({"price":"x"})", ""},
                 {"", ""},
                 {"garbage", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // The price arrives as a string holding JSON, not as a parsed object. An empty string, a
        // text that is no JSON, an empty list and a price that is no list all give an empty text.
        auto s = YTChoiceTableViewCell::priceText(Value(c.json));
        EXPECT_EQ(s.text, c.text);
        if (!s.text.empty()) {
            ASSERT_EQ(s.runs.size(), 2u);
            EXPECT_EQ(s.runs[0].font->size, 15);
            EXPECT_EQ(s.runs[1].font->size, 12);
            // Run positions count UTF-16 units. In "￥1280.00起" the first run covers the 5 units up
            // to the point and the second starts at 5, while in UTF-8 bytes the point would be at
            // 7.
            EXPECT_EQ(utf16Substring(s.text, s.runs[1].location, s.runs[1].length).substr(0, 1), ".");
        }
    }
}

TEST_F(FeaturedLines, ChipsStopAtTheFirstTagThatDoesNotFitAndAReusedRowDropsOldOnes) {
    // One cell is filled again and again on purpose, as the table does when it reuses a row.
    auto cell = YTChoiceTableViewCell::loadFromNib();
    Value l = line("x");
    l.set("tigs", "一,二,三");
    cell->fill(l, 320);
    EXPECT_EQ(cell->chips().size(), 3u);
    l.set("tigs", "");
    cell->fill(l, 320);
    EXPECT_TRUE(cell->chips().empty());
    // An empty chips() is not enough: the old chips must also have left the card, or they would
    // show through in the reused row.
    size_t onCard = 0;
    for (auto& v : cell->bgView->subviews()) onCard += std::dynamic_pointer_cast<Button>(v) ? 1 : 0;
    EXPECT_EQ(onCard, 3u) << "only the nib's own buttons stay";
    // A line without the key behaves like one with an empty tag text.
    l.remove("tigs");
    cell->fill(l, 320);
    EXPECT_TRUE(cell->chips().empty());
    std::string many;
    for (int i = 0; i < 40; ++i) many += (i ? "," : "") + std::string("很长的标签名字");
    l.set("tigs", many);
    cell->fill(l, 320);
    // Has to hold before back() is called, which needs at least one chip.
    ASSERT_FALSE(cell->chips().empty());
    EXPECT_LT(cell->chips().size(), 40u);
    // At a width of 320 no chip may reach beyond 285 points. The chip that would do so ends the
    // row, and the rest of the 40 tags are left out.
    EXPECT_LE(cell->chips().back()->frame().maxX(), 320 - 40 + 5);
}

}  // namespace

// The destinations pane and the filter panel: cached cities, the hot mark,
// taps, the searches the filter page starts and the traveller's place.

#include <gtest/gtest.h>

#include "discover/FindingPanesFixture.h"
#include "discover/YTChoiecfilterView.h"
#include "discover/YTTravelTableViewCell.h"
#include "discover/YTTravelView.h"
#include "net/DataInfo.h"
#include "platform/media/Location.h"

using namespace plat;
using findingtest::FindingPanesFixture;

namespace {

// Keeps the cities handed over by taps, in order, so that a test can tell no call from a wrong
// one.
struct CityRecorder : TravelDelegate {
    std::vector<Value> cities;
    void travelIndexPathDic(const Value& dic) override { cities.push_back(dic); }
};

// Builds destination panes on the shared window.
class Destinations : public FindingPanesFixture {
protected:
    // The pane starts with an empty list, so any row a test finds came from the cache or the
    // server. It asks for the cities by itself when it is made, which is why answers and cached
    // data have to be in place before this call.
    std::shared_ptr<YTTravelView> makePane() {
        auto pane = std::make_shared<YTTravelView>(Rect{0, 64, 320, 444}, Value::array());
        window->addSubview(pane);
        return pane;
    }
};

TEST_F(Destinations, CachedCitiesShowAtOnceAndTheServersAnswerReplacesThem) {
    // Stored before the pane exists, under the key the pane reads. The two cached ids differ from
    // the server's three, so the counts 2 and 3 tell which source is showing.
    net::AnswerCacheStore::shared()->storeAnswer(
        "HomeViewControl", ok(Value::array({city("c1", "1"), city("c2", "0")})).toJson());
    server->scriptJson("/city/getAll", ok(Value::array({city("s1", "0"), city("s2", "1"), city("s3", "")})));
    auto pane = makePane();
    // Read before idle(), while the server's answer is still to come.
    EXPECT_EQ(pane->dataAry.count(), 2u);
    EXPECT_FALSE(pane->header->isLoading()) << "the cached answer stops the spinner";
    idle();
    ASSERT_EQ(pane->dataAry.count(), 3u);
    // The cast makes plain that an index is meant; a bare 0 could also be taken as a null pointer
    // and so as a key.
    EXPECT_EQ(pane->dataAry[size_t(0)]["area_id"], Value("s1"));
    auto reqs = server->requestsTo("/city/getAll");
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_TRUE(reqs[0].form.empty());
    auto cached = net::AnswerCacheStore::shared()->cachedAnswer("HomeViewControl");
    ASSERT_TRUE(cached);
    // The server's answer has overwritten the cached one, with its three cities in place of two.
    EXPECT_EQ((*cached)["respBody"].count(), 3u);
}

TEST_F(Destinations, WithoutACacheTheHeaderSpinsUntilTheFirstAnswerAndAFailureKeepsRows) {
    // The answers are used in order: the first load succeeds and the pull-down after it fails.
    server->scriptSequence("/city/getAll", {{200, {}, ok(Value::array({city("s1", "1")})).toJson()},
                                            {200, {}, failed("网络不给力").toJson()}});
    auto pane = makePane();
    EXPECT_TRUE(pane->header->isLoading());
    EXPECT_EQ(pane->dataAry.count(), 0u);
    idle();
    EXPECT_FALSE(pane->header->isLoading());
    EXPECT_EQ(pane->dataAry.count(), 1u);
    // Pulling the list 80 points down past its top is enough to start a reload.
    pane->choiceTableView->dragTo({0, -80});
    EXPECT_TRUE(pane->header->isLoading());
    idle();
    EXPECT_FALSE(pane->header->isLoading());
    EXPECT_EQ(pane->dataAry.count(), 1u);
    EXPECT_EQ(toastsIn(pane), std::vector<std::string>{"网络不给力"});
    // One request from making the pane and one from the pull; the failure is not retried by
    // itself.
    EXPECT_EQ(server->requestsTo("/city/getAll").size(), 2u);
}

TEST_F(Destinations, AnEmptyListWhoseLoadFailedSaysSoUntilAPullDownBringsRows) {
    // Two failures and then a success, one for the first load and one for each of the two pulls.
    server->scriptSequence("/city/getAll", {{200, {}, failed("网络异常").toJson()},
                                            {200, {}, failed("网络异常").toJson()},
                                            {200, {}, ok(Value::array({city("s1", "1")})).toJson()}});
    auto pane = makePane();
    idle();
    auto shownPlaceholders = [&] {
        int n = 0;
        // The comparison adds 1 or 0, so this counts placeholders. viewWithTag() stops at one
        // match and could not reveal a second.
        for (auto& v : pane->choiceTableView->subviews()) n += v->tag() == YTBaseView::kListLoadFailedTag;
        return n;
    };
    EXPECT_EQ(shownPlaceholders(), 1);
    auto box = pane->choiceTableView->viewWithTag(YTBaseView::kListLoadFailedTag);
    ASSERT_TRUE(box);
    // A scroll view's bounds move with its offset, so this asks whether the middle of the box is
    // in the visible part and not just somewhere in the content.
    EXPECT_TRUE(pane->choiceTableView->bounds().contains(box->center())) << "where a person looks";
    // A second failure adds no second placeholder; the pull-down stays the way to try again.
    pane->choiceTableView->dragTo({0, -80});
    idle();
    EXPECT_EQ(shownPlaceholders(), 1);
    pane->choiceTableView->dragTo({0, -80});
    idle();
    EXPECT_EQ(pane->dataAry.count(), 1u);
    EXPECT_EQ(shownPlaceholders(), 0);
}

TEST_F(Destinations, AfterTheFirstAnswerTheListRestsAtItsTopWithTheHeaderOutOfSight) {
    server->scriptJson("/city/getAll", ok(Value::array({city("s1", "1"), city("s2", "0")})));
    auto pane = makePane();
    auto& list = *pane->choiceTableView;
    EXPECT_EQ(list.contentOffset().y, 0);
    idle();
    ASSERT_FALSE(pane->header->isLoading());
    EXPECT_EQ(list.contentOffset().y, 0);
    // No inset may stay behind from the spinning header, or the list would rest with a gap above
    // its first row.
    EXPECT_EQ(list.contentInset().top, 0);
    // The first row sits under the 5-point band, nothing of the header above it.
    EXPECT_LE(pane->header->frame().maxY(), list.contentOffset().y);

    // A pull and its answer leave it the same way.
    list.dragTo({0, -80});
    ASSERT_TRUE(pane->header->isLoading());
    idle();
    EXPECT_FALSE(pane->header->isLoading());
    EXPECT_EQ(list.contentOffset().y, 0);
}

TEST_F(Destinations, ASecondStartWithTheServerDownShowsTheCachedCities) {
    // The first pane's answer fills the cache, the one source the second pane has once the server
    // is down.
    server->scriptJson("/city/getAll", ok(Value::array({city("s1", "1"), city("s2", "0")})));
    makePane();
    idle();
    serverDown();
    auto pane = makePane();
    // Two rows before the failure arrives and two after it: the failed load may show its toast but
    // must not empty the list.
    EXPECT_EQ(pane->dataAry.count(), 2u);
    idle();
    EXPECT_EQ(pane->dataAry.count(), 2u);
    EXPECT_EQ(toastsIn(pane).size(), 1u);
}

TEST_F(Destinations, RowsShowTheHotMarkOnlyForHotCitiesAndTapsHandTheCityOn) {
    // The hot mark is tried with "1", "0", an empty string and no field at all; the first alone
    // earns the mark.
    server->scriptJson("/city/getAll", ok(Value::array({city("a", "1"), city("b", "0"), city("c", ""),
                                                        Value::object({{"area_id", "d"}})})));
    auto pane = makePane();
    auto rec = std::make_shared<CityRecorder>();
    idle();
    EXPECT_DOUBLE_EQ(pane->choiceTableView->rowHeight(), 160);
    const bool expectHot[] = {true, false, false, false};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Rows are 160 points high and the pane 444, so fewer than three fit at once. A row has to
        // be scrolled into view before its cell can be had.
        pane->choiceTableView->scrollToRowAtIndexPath({0, i}, TableViewScrollPosition::Top, false);
        auto cell = std::dynamic_pointer_cast<YTTravelTableViewCell>(pane->choiceTableView->cellForRowAtIndexPath({0, i}));
        ASSERT_TRUE(cell);
        EXPECT_EQ(bool(cell->biaoQianImgView->image()), expectHot[i]);
    }
    // A reused row of a hot city loses the mark.
    auto cell = YTTravelTableViewCell::loadFromNib();
    cell->fill(city("x", "1"));
    EXPECT_TRUE(cell->biaoQianImgView->image());
    cell->fill(city("y", "0"));
    EXPECT_FALSE(cell->biaoQianImgView->image());
    EXPECT_EQ(cell->cityLab->text(), "城市y");
    EXPECT_EQ(cell->countryLab->text(), "日本");
    EXPECT_EQ(cell->remenBtn->currentTitle(), " 99");

    // The recorder exists but is not attached yet, so this tap checks that a pane without a
    // delegate copes.
    ASSERT_TRUE(pane->choiceTableView->tapRow({0, 0}));
    EXPECT_TRUE(rec->cities.empty()) << "no delegate, nothing happens";
    pane->delegate = rec;
    ASSERT_TRUE(pane->choiceTableView->tapRow({0, 0}));
    ASSERT_EQ(rec->cities.size(), 1u);
    EXPECT_EQ(rec->cities[0]["area_id"], Value("a"));
}

// ---- the filter panel ----

struct FilterRecorder : FilterDelegate {
    std::vector<std::pair<Value, int64_t>> results;
    std::vector<std::string> events;
    void filterContentArray(const Value& array, int64_t index) override {
        results.emplace_back(array, index);
        events.push_back("result");
    }
    void closeFilter() override { events.push_back("close"); }
};

// Puts a filter panel with a recorder on the window and speaks to it as its web page would.
class FilterPanel : public FindingPanesFixture {
protected:
    // Location and geocoder state is shared by the whole process, so it is reset before the panel
    // is made. A reset afterwards would wipe the permission request the panel makes on creation,
    // which a test below reads.
    void SetUp() override {
        FindingPanesFixture::SetUp();
        LocationManager::resetForTests();
        Geocoder::resetForTests();
        panel = std::make_shared<YTChoiecfilterView>(Rect{0, 0, 320, 568});
        window->addSubview(panel);
        rec = std::make_shared<FilterRecorder>();
        panel->delegate = rec;
        // The page's calls count only while a page of the server shows.
        server->script("/filter/page", {200, {}, "<html>filter</html>", "text/html"});
        panel->webView->loadRequest(server->url("/filter/page"));
        idle();
        advance(0);
    }
    // Undoes the set-up in reverse: the panel is let go first, then the shared location state is
    // cleared for the next test, and the base comes last.
    void TearDown() override {
        panel.reset();
        LocationManager::resetForTests();
        Geocoder::resetForTests();
        FindingPanesFixture::TearDown();
    }
    // The page calls the bridge as it does: its argument percent-encoded.
    bool call(const std::string& command, const std::string& argument) {
        return panel->webView->navigate("objc://" + command + "?/?" + percentEncode(argument));
    }
    // Gives an empty string when no script has run yet, so a comparison fails plainly instead of
    // reading past an empty list.
    std::string lastScript() {
        auto& s = panel->webView->evaluatedScripts();
        return s.empty() ? "" : s.back();
    }
    std::shared_ptr<YTChoiecfilterView> panel;
    std::shared_ptr<FilterRecorder> rec;
};

TEST_F(FilterPanel, CitySearchQueriesCarryTheAreaAndCountryEncoded) {
    server->scriptJson("/city/search/Result", ok(Value::object({{"countrys", Value::array({city("z", "0")})}})));
    // The area goes out as zou_id, and a missing country leaves its parameter out altogether. Ids
    // may be strings or numbers. In the last case "&", "=" and the blank become %26, %3D and %20,
    // and "中" its three UTF-8 bytes, so the value cannot break into a second parameter.
    struct Case {
        const char* arg;
        const char* query;
    } cases[] = {{R"({"countryID":"3","areaID":"12"})", "country_id=3&zou_id=12"},
                 {R"({"areaID":"12"})", "zou_id=12"},
                 {R"({"countryID":4,"areaID":5})", "country_id=4&zou_id=5"},
                 {R"({"areaID":"1&x=2 中"})", "zou_id=1%26x%3D2%20%E4%B8%AD"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        // Forgets the requests of the round before, so that exactly one is expected each time.
        server->clear();
        EXPECT_FALSE(call("travelSearch", c.arg)) << "a bridge call never loads";
        idle();
        auto reqs = server->requestsTo("/city/search/Result");
        ASSERT_EQ(reqs.size(), 1u);
        EXPECT_EQ(reqs[0].method, "POST");
        EXPECT_EQ(reqs[0].query, c.query);
        EXPECT_TRUE(reqs[0].form.empty());
    }
    // The recorder is not cleared between rounds, hence one result for each of the four cases.
    ASSERT_EQ(rec->results.size(), 4u);
    // City searches report index 1, line searches 0; the receiver tells the two kinds of list
    // apart by it.
    EXPECT_EQ(rec->results[0].second, 1);
    EXPECT_EQ(rec->results[0].first[size_t(0)]["area_id"], Value("z"));
    // Not JSON: nothing is sent.
    server->clear();
    call("travelSearch", "{oops");
    idle();
    // Counts requests to any path, so a search sent elsewhere would be caught too.
    EXPECT_EQ(server->requestCount(), 0u);
}

TEST_F(FilterPanel, LineSearchSendsThePagesTextUnwrappedAndSubmitClosesFirst) {
    server->scriptJson("/choice/getScreenList", ok(Value::object({{"gameList", lines("f", 1, 2)}})));
    const std::string text = R"({"price":"0-500","day":"3"})";
    call("search", text);
    idle();
    auto reqs = server->requestsTo("/choice/getScreenList");
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].formField("id"), "I");
    // The page's JSON travels as the exact text it was given, not parsed and written anew.
    EXPECT_EQ(reqs[0].formField("plainText"), text);
    ASSERT_EQ(rec->results.size(), 1u);
    EXPECT_EQ(rec->results[0].second, 0);
    EXPECT_EQ(rec->results[0].first.count(), 2u);

    rec->events.clear();
    call("submitSearch", text);
    // Checked before idle(): the panel closes within the call itself, while the result has to wait
    // for the server.
    EXPECT_EQ(rec->events, std::vector<std::string>{"close"});
    idle();
    EXPECT_EQ(rec->events, (std::vector<std::string>{"close", "result"}));
    // Searches never reach the answer cache.
    EXPECT_FALSE(net::AnswerCacheStore::shared()->cachedAnswer("MyChoiceView"));

    server->scriptJson("/choice/getScreenList", failed("筛选失败"));
    call("search", text);
    idle();
    EXPECT_EQ(toastsIn(panel), std::vector<std::string>{"筛选失败"});
    // Still the two results from the search and the submit; a failed search shows its toast and
    // hands nothing over.
    EXPECT_EQ(rec->results.size(), 2u);
}

TEST_F(FilterPanel, TheLocationScriptCarriesGeocodedNamesAsSafeLiterals) {
    EXPECT_EQ(LocationManager::authorizationRequests(), std::vector<std::string>{"always"});
    call("getLocation", "");
    // Before any place is known both names are sent as the text "(null)".
    EXPECT_EQ(lastScript(), "WAP.setLocation('(null)','(null)');");

    Placemark first, last;
    first.country = "Japan";
    first.locality = "Tokyo";
    last.country = "O'Brien\\";
    last.locality = "x');alert(1);//\n";
    // With two placemarks the last one counts, so the awkward names go there and the harmless ones
    // first.
    Geocoder::setGeocodeAnswer({first, last});
    LocationManager::reportLocation(35.6, 139.7);
    advance(0);
    idle();
    advance(0);
    ASSERT_EQ(Geocoder::requests().size(), 1u);
    // One fix is enough: the panel stops updating after it, and the geocoder is asked once.
    EXPECT_FALSE(panel->locationManager->isUpdatingLocation());
    EXPECT_EQ(panel->countyStr.value_or(""), "O'Brien\\");
    call("getLocation", "");
    const std::string script = lastScript();
    // rfind() with position 0 tests for a prefix. Quotes and backslashes come out with a backslash
    // before them, so a name cannot end its literal and run as script. The prefix stops before the
    // line break, leaving open how that is written.
    EXPECT_EQ(script.rfind("WAP.setLocation('O\\'Brien\\\\','x\\');alert(1);//", 0), 0u) << script;
    // A raw line break would end a JavaScript string literal early and make the script invalid.
    EXPECT_EQ(script.find('\n'), std::string::npos);
}

TEST_F(FilterPanel, ALocationErrorReportsTheCountryAsMinusOne) {
    LocationManager::failLocation(0, "no fix");
    advance(0);
    call("getLocation", "");
    // The city was never found and keeps its "(null)", so the page can tell an error from a place
    // that is not known yet.
    EXPECT_EQ(lastScript(), "WAP.setLocation('-1','(null)');");
}

TEST_F(FilterPanel, CommonCommandsAndTheCloseButton) {
    call("showLoading", "");
    ASSERT_TRUE(panel->progress());
    EXPECT_EQ(panel->progress()->labelText, "加载中...");
    auto first = panel->progress();
    call("showLoading", "");
    // The pointers are compared, so replacing the indicator with a new one would fail as well.
    EXPECT_EQ(panel->progress(), first) << "one indicator at a time";
    call("showToast", "请选择城市");
    // The toast also ends the loading indicator, without a separate command.
    EXPECT_FALSE(panel->progress());
    EXPECT_EQ(toastsIn(panel), std::vector<std::string>{"请选择城市"});
    call("getSession", "");
    // Checks the call's beginning and leaves the session value open.
    EXPECT_EQ(lastScript().rfind("setSession('", 0), 0u);
    EXPECT_TRUE(panel->webView->navigate("http://example.invalid/page"));

    advance(2);
    tapOn(panel->closeBtn);
    EXPECT_EQ(rec->events, std::vector<std::string>{"close"});
}

}  // namespace

/*
 * Walks one signed-in traveller through the whole application, from the first launch to the
 * booking form, against scripted server answers. Each stage starts on the screen the stage before
 * left on top, so the order matters and a failed assertion ends the walk. The same guide, id 7,
 * runs through it: the offer scripted at the start supplies the guide's name, the favourite's id
 * and finally the form's data.
 */
#include <gtest/gtest.h>

#include "app/AppFixture.h"
#include "booking/YTTravelReserveViewController.h"
#include "discover/YTChoiceView.h"
#include "discover/YTPhotoScrollViewController.h"
#include "discover/YTTravelCommentViewController.h"
#include "discover/YTTravelDetailedViewController.h"
#include "discover/YTTravelGuideDetailViewController.h"
#include "discover/YTTravelView.h"
#include "net/SignedInState.h"
#include "platform/automation/Driver.h"
#include "shell/YTTabBarViewController.h"
#include "support/TestServer.h"

using namespace plat;
using apptest::AppTest;

namespace {

class TravellerRoad : public AppTest {
protected:
    // The tab bar is the bottom of the stack, whatever is pushed over it. Ask again after a
    // relaunch, since the result belongs to the current app; it is null if another kind of screen
    // is there.
    std::shared_ptr<YTTabBarViewController> tabBar() {
        return std::dynamic_pointer_cast<YTTabBarViewController>(app->navCtr->viewControllers().at(0));
    }
    std::string top() { return app->navCtr->topViewController()->className(); }
};

Value featuredLine(int i) {
    return Value::object({{"id", std::to_string(100 + i)}, {"userID", "7"}, {"name", "线路" + std::to_string(i)},
                          {"content", "三日游"}, {"coverIMG", ""}, {"price", Value::array()}});
}

TEST_F(TravellerRoad, FromTheFeaturedLinesToTheBookingForm) {
    // Without this the launch would not be expected to end on the tab bar, which is asserted
    // below.
    welcomeSeen();
    // The favourites start as "12", so guide 7 is not yet among them.
    net::SignedInState::storeUser(Value::object({{"uid", "1"}, {"phone", "13800000000"}, {"user_collect", "12"}}));
    // Kept in a variable because it is both the server's answer and what the form must hold at the
    // end.
    const Value offer = Value::object(
        {{"guide", Value::object({{"uid", "7"}, {"hx_id", "hx7"}, {"realName", "小王"}, {"present_photo", "p.jpg"}})},
         {"services", Value::array()}});
    server->scriptJson("/choice/getGameList",
                       ok(Value::object({{"gameInfo", Value::array({featuredLine(0), featuredLine(1)})}})));
    server->scriptJson("/city/getAll", ok(Value::array({Value::object(
                                           {{"area_id", "12"}, {"area_en", "Paris"}, {"area_name", "巴黎"}})})));
    server->scriptJson("/city/guide/lijiyuding", ok(offer));
    server->scriptJson("/comment/query",
                       ok(Value::array({Value::object({{"com_creatorName", "游客"},
                                                       {"com_content", "很好"},
                                                       {"com_imgs", "http://img/a.jpg,http://img/b.jpg"}})})));
    server->scriptJson("/collect/add", ok(Value()));
    for (const char* page : {"/city/jsp/detail", "/city/jsp/guide/detail"})
        server->script(page, {200, {}, "<html>page</html>", "text/html"});

    // First start: the featured lines come from the network.
    launch();
    ASSERT_EQ(top(), "YTTabBarViewController");
    ASSERT_EQ(tabBar()->choiceView->dataAry.count(), 2u);

    // Second start with the server down: the same lines from the cache.
    const std::string baseUrl = Bundle::main().string("baseUrl");
    // The first app goes before the shared application state is reset, and only then is the
    // address changed, so the second launch starts afresh.
    app.reset();
    Application::shared().resetForTests();
    // Nothing listens on an unused port, so lines shown after this launch cannot have come from
    // the network.
    Bundle::main().set("baseUrl", "127.0.0.1:" + std::to_string(testsupport::TestServer::unusedPort()));
    launch();
    ASSERT_EQ(tabBar()->choiceView->dataAry.count(), 2u);
    EXPECT_EQ(tabBar()->choiceView->dataAry[0]["id"].stringValue(), "100");
    // The server is needed again from here on.
    Bundle::main().set("baseUrl", baseUrl);

    // The destinations pane, then a city page.
    Driver driver(app->window);
    // Fetched anew: the first launch's tab bar went with its app.
    auto tab = tabBar();
    ASSERT_TRUE(driver.tap(tab->chatWitBtn).hit);
    tab->travelView->LoadData();
    idle();
    // One city was scripted; the row tapped next exists only if it has arrived.
    ASSERT_EQ(tab->travelView->dataAry.count(), 1u);
    ASSERT_TRUE(tab->travelView->choiceTableView->tapRow({0, 0}));
    settle();
    auto city = std::dynamic_pointer_cast<YTTravelDetailedViewController>(app->navCtr->topViewController());
    ASSERT_TRUE(city);
    EXPECT_EQ(city->webView->pageText(), "<html>page</html>");

    // The page hands over a guide: its profile with the offer.
    auto web = driver.navigateWeb(R"(objc://goToNext?/?{"id":"7"})");
    settle();
    auto guide = std::dynamic_pointer_cast<YTTravelGuideDetailViewController>(app->navCtr->topViewController());
    ASSERT_TRUE(guide);
    idle();
    // The name comes from realName in the offer, not from the page's message, which carries only
    // the id.
    EXPECT_EQ(guide->titleLab->text(), "小王");
    EXPECT_FALSE(guide->favouriteButton->isSelected());

    // Its comments with their pictures, and back.
    driver.navigateWeb("objc://goToComments?/?");
    settle();
    idle();
    auto comments = std::dynamic_pointer_cast<YTTravelCommentViewController>(app->navCtr->topViewController());
    ASSERT_TRUE(comments);
    ASSERT_EQ(comments->dateArray.count(), 1u);
    auto pictures = driver.findAll(ViewQuery::id("commentPicture"));
    // com_imgs holds two addresses parted by a comma, and each becomes a picture of its own.
    ASSERT_EQ(pictures.size(), 2u);
    ASSERT_TRUE(driver.tap(pictures[1]).hit);
    settle();
    auto viewer = std::dynamic_pointer_cast<YTPhotoScrollViewController>(app->navCtr->presentedViewController());
    ASSERT_TRUE(viewer);
    // The viewer gets the whole list and a position counted from 0, so tapping the second picture
    // gives 1.
    EXPECT_EQ(viewer->imgArray, Value::array({"http://img/a.jpg", "http://img/b.jpg"}));
    EXPECT_EQ(viewer->imgIndex, 1);
    // The viewer was presented over the stack and the comments pushed on it, so one is dismissed
    // and the other popped to reach the guide again.
    app->navCtr->dismissViewControllerAnimated(false);
    settle();
    app->navCtr->popViewControllerAnimated(false);
    settle();

    // Favouriting it.
    ASSERT_TRUE(driver.tap(guide->favouriteButton).hit);
    idle();
    EXPECT_TRUE(guide->favouriteButton->isSelected());
    // The guide's id is added to the stored list after a comma: "12" becomes "12,7".
    EXPECT_EQ(net::SignedInState::userField("user_collect"), "12,7");

    // Booking: the form gets the offer.
    ASSERT_TRUE(driver.tap(guide->bookingButton).hit);
    settle();
    auto form = std::dynamic_pointer_cast<YTTravelReserveViewController>(app->navCtr->topViewController());
    ASSERT_TRUE(form);
    // Compared as a whole, so a field lost on the way from the profile to the form would show.
    EXPECT_EQ(form->dataDic, offer);
}

}  // namespace

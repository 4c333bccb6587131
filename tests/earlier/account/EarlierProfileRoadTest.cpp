// The first favourites and comments screens on the sample server: the
// traveller's first request lapses and logs in again, the lists load, and a
// heart takes a favourite out of the world store.

#include <gtest/gtest.h>

#include "SampleData.h"
#include "SampleServer.h"
#include "earlier/account/EarlierProfileFixture.h"
#include "earlier/account/YTChioceCollectionTableViewCell.h"
#include "earlier/account/YTCollectionViewCell.h"
#include "earlier/account/YTCollectionViewController.h"
#include "earlier/account/YTCommentViewController.h"
#include "net/SignedInState.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Crypto.h"

using namespace plat;
using namespace earlier;

namespace {

class EarlierProfileRoad : public earliertest::EarlierProfileTest {
protected:
    void SetUp() override {
        EarlierProfileTest::SetUp();
        Bundle::main().set("baseUrl", sample.hostPort());
        net::SignedInState::signOut();
        // No session yet: the first request lapses and logs in again.
        net::SignedInState::storeUser(Value::object({{"uid", sample::kTravellerUid},
                                                     {"user_id", sample::kTravellerPhone},
                                                     {"phone", sample::kTravellerPhone},
                                                     {"phoneType", "86"},
                                                     {"user_pw", md5Hex(sample::kTravellerPassword)}}));
    }
    void settleAll() {
        for (int i = 0; i < 3; ++i) {
            idle();
            settle();
        }
    }
    sample::SampleServer sample;
};

TEST_F(EarlierProfileRoad, FavouritesLoadAfterTheReloginAndHeartsRemoveThem) {
    ASSERT_TRUE(driver().open("YTCollectionViewController", Value::object()).ok);
    settleAll();
    auto s = std::dynamic_pointer_cast<YTCollectionViewController>(nav->topViewController());
    ASSERT_TRUE(s);
    // The lines' list is rebuilt after the re-login; the guides wait for the next appearance.
    const size_t lines = s->chioceCollectView->dataAry.count();
    ASSERT_GE(lines, 1u);
    s->viewWillAppear(false);
    settleAll();
    const size_t guides = s->dateArray.count();
    shot("favourites-sample");

    auto cell = std::dynamic_pointer_cast<YTChioceCollectionTableViewCell>(
        s->chioceCollectView->choiceTableView->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    tapOn(cell->shouchangBtn);
    settleAll();
    EXPECT_EQ(s->chioceCollectView->dataAry.count(), lines - 1);
    if (guides > 0) {
        tapOn(byId("tab1"));
        settle();
        s->collectionView->layoutIfNeeded();
        auto tile = std::dynamic_pointer_cast<YTCollectionViewCell>(s->collectionView->cellForItemAtIndexPath({0, 0}));
        ASSERT_TRUE(tile);
        tapOn(tile->biaoqianBtn);
        settleAll();
        EXPECT_EQ(s->dateArray.count(), guides - 1);
    }
    // What was taken out stays out on the next appearance.
    s->viewWillAppear(false);
    settleAll();
    EXPECT_EQ(s->chioceCollectView->dataAry.count(), lines - 1);
    EXPECT_EQ(s->dateArray.count(), guides > 0 ? guides - 1 : 0);
}

// The traveller's comments are those of his rated orders, all on the first page.
TEST_F(EarlierProfileRoad, MyCommentsShowTheTravellersRatedOrders) {
    ASSERT_TRUE(driver().open("YTCommentViewController", Value::object()).ok);
    settleAll();
    auto s = std::dynamic_pointer_cast<YTCommentViewController>(nav->topViewController());
    ASSERT_TRUE(s);
    auto& list = *s->lists[0];
    EXPECT_GE(list.rows.count(), 2u);
    EXPECT_LT(list.rows.count(), 10u);
    // Not a guide: no tabs.
    EXPECT_EQ(s->lists.size(), 1u);
    for (const auto& c : list.rows.items()) EXPECT_EQ(c["com_creatorName"].stringValue(), "旅行者小云");
    EXPECT_EQ(list.footerLab->text(), "已无更新的数据");
    shot("comments-sample");
}

}  // namespace

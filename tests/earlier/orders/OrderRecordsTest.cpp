// The rules every first-generation order screen reads its rows by.

#include <gtest/gtest.h>

#include "earlier/orders/OrderRecords.h"
#include "platform/foundation/Dates.h"

using namespace plat;
using namespace earlier::orders;

TEST(EarlierOrderRecords, ServiceDaysAreDistinctInFieldOrderAndStartAtTheSmallest) {
    struct Case {
        const char* name;
        Value order;
        std::vector<std::string> days;
        std::string start;
    };
    const std::vector<Case> cases = {
        {"none", Value::object(), {}, ""},
        {"all empty", Value::object({{"tp_run_date", ""}, {"tp_car_date", ""}, {"serve_pp_date", ""}}), {}, ""},
        {"a day booked twice counts once",
         Value::object({{"tp_run_date", "20260502,20260501"}, {"tp_car_date", "20260501"}}),
         {"20260502", "20260501"},
         "20260501"},
        {"pick-ups alone", Value::object({{"serve_pp_date", "20260710,20260703"}}), {"20260710", "20260703"}, "20260703"},
        {"wrong types read as none", Value::object({{"tp_run_date", Value::array()}, {"tp_car_date", 5}}), {"5"}, "5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(serviceDays(c.order), c.days);
        EXPECT_EQ(startDay(c.order), c.start);
    }
    EXPECT_EQ(startDayText(Value::object({{"tp_run_date", "20260502,20260501"}}), "yyyy-MM-dd开始"), "2026-05-01开始");
    EXPECT_EQ(startDayText(Value::object(), "yyyy-MM-dd开始"), "");
}

TEST(EarlierOrderRecords, CreationTimeDropsTheMilliseconds) {
    setDeviceTimeZone("Asia/Shanghai");
    // 2026-05-13 10:00:59.999 in Shanghai.
    const Value order = Value::object({{"createDate", "1778637659999"}});
    EXPECT_EQ(createTimeText(order, "yyy-MM-dd HH:mm:ss"), "2026-05-13 10:00:59");
    EXPECT_EQ(createTimeText(order, "yyy年MM月dd日 HH:mm"), "2026年05月13日 10:00");
    setDeviceTimeZone("");
}

TEST(EarlierOrderRecords, ThePolicyTextsAreTheServersWordForWord) {
    struct Case {
        Value backOrder;
        std::string picture, level;
        const char* text;
    };
    // Written out here, not taken from the program: a slip in its texts shows.
    const char* const days30 =
        "行程开始前30天以上取消，退还旅行者85%的费用，剩余的15%作为平台服务费；\n\n"
        "行程开始前14天以上30天以内取消，退还旅行者35%的费用，50%转给小9作为补偿款，剩余的15%作为平台服务费；\n\n"
        "行程开始前14天内取消，旅行者已付费用不予退还，其中85%转给小9作为补偿款，剩余的15%作为平台服务费。";
    const char* const days14 =
        "行程开始前14天以上取消，退还旅行者85%的费用，剩余的15%作为平台服务费；\n\n"
        "行程开始前7天以上14天以内取消，退还旅行者50%费用，35%转给小9作为补偿款，剩余的15%作为平台服务费；\n\n"
        "行程开始前7天内取消，旅行者已付费用不予退还，其中85%转给小9作为补偿款，剩余的15%作为平台服务费。";
    const char* const days7 =
        "行程开始前7天以上取消，退还旅行者85%的费用，剩余的15%作为平台服务费；\n\n"
        "行程开始前3天以上7天以内取消，退还旅行者50%费用，35%转给小9作为补偿款，剩余的15%作为平台服务费；\n\n"
        "行程开始前3天内取消，旅行者已付费用不予退还，其中85%转给小9作为补偿款，剩余的15%作为平台服务费。";
    const std::vector<Case> cases = {{"1", "x9_i4", "高", days30}, {"2", "x9_i3", "中", days14},
                                     {3, "x9_i2", "低", days7},     {"4", "", "", ""},
                                     {"", "", "", ""},               {Value(), "", "", ""}};
    for (const auto& c : cases) {
        const Value order = Value::object({{"back_order", c.backOrder}});
        EXPECT_EQ(policyPicture(order), c.picture);
        EXPECT_EQ(policyLevel(order), c.level);
        EXPECT_EQ(policyText(order), c.text);
    }
    // The 30-day policy's middle tier gives 35% back and 50% to the guide; the others the reverse.
    EXPECT_NE(std::string(kPolicy30Days).find("退还旅行者35%的费用，50%转给小9"), std::string::npos);
    EXPECT_NE(std::string(kPolicy14Days).find("退还旅行者50%费用，35%转给小9"), std::string::npos);
    EXPECT_NE(std::string(kPolicy7Days).find("行程开始前3天以上7天以内取消"), std::string::npos);
    EXPECT_NE(std::string(kPolicy30Days).find("；\n\n行程开始前14天以上30天以内"), std::string::npos);
}

TEST(EarlierOrderRecords, ServiceCardsGroupDaysByMonthInFieldOrder) {
    EXPECT_EQ(serviceCardText("20260630,20260531,20260601", "2", false),
              "2026年06月30、01\n\n2026年05月31\n\nx2人");
    EXPECT_EQ(serviceCardText("20260703", "1", true), "2026年07月03\n\nx1次");
}

TEST(EarlierOrderRecords, OnlyDigitsWithALeadingPlusAreDialled) {
    struct Case {
        std::string number;
        std::optional<std::string> dialled;
    };
    const std::vector<Case> cases = {
        {"8613800000000", "8613800000000"}, {"+8613800000000", "+8613800000000"},
        {"", std::nullopt},                 {"+", std::nullopt},
        {"86 138", std::nullopt},           {"138;ext=1", std::nullopt},
        {"1+38", std::nullopt},             {"++86", std::nullopt},
        {"138%0A", std::nullopt},           {"１３８", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(dialableNumber(c.number), c.dialled) << c.number;
}

TEST(EarlierOrderRecords, TheItineraryActionFollowsRatingItineraryAndState) {
    struct Case {
        Value com, itinerary, status;
        ItineraryAction action;
    };
    const std::vector<Case> cases = {
        {"0", "", "2", ItineraryAction::Write},     {Value(), Value(), Value(), ItineraryAction::Write},
        {"0", "9", "1", ItineraryAction::View},     {"0", "9", "3", ItineraryAction::View},
        {"0", "9", "2", ItineraryAction::ViewOrChange}, {"0", "9", "4", ItineraryAction::None},
        {"0", "9", Value(), ItineraryAction::None}, {"1", "", "1", ItineraryAction::Ended},
        {"3", "9", "2", ItineraryAction::ViewEnded},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const Value order = Value::object({{"com_Num", c.com}, {"itinerary_id", c.itinerary}, {"travel_status", c.status}});
        EXPECT_EQ(itineraryAction(order), c.action) << "case " << i;
    }
}

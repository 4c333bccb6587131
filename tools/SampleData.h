#pragma once
// The content of the development sample server: one signed-up traveller, one
// guide account, a few guides with their bookable services, cities, 45
// featured lines, comments, coupons and the static properties. Built once per
// server; picture and page addresses are absolute on the server's host and port.

#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace sample {

// The traveller a newcomer signs in with.
inline constexpr const char* kTravellerPhone = "13800000000";
inline constexpr const char* kTravellerDialCode = "86";
inline constexpr const char* kTravellerPassword = "123456";
inline constexpr const char* kTravellerUid = "5001";
// A guide's own account (guide "1001"), for the guide screens.
inline constexpr const char* kGuidePhone = "13900000001";
inline constexpr const char* kGuidePassword = "123456";
// Every SMS code the sample "sends" is this one.
inline constexpr const char* kSmsCode = "1234";
inline constexpr int kFeaturedLineCount = 45;

struct SampleData {
    // [{"phone", "phoneType", "password", "user": UserRecord, "services": GuideServicesRecord}]
    plat::Value accounts;
    plat::Value cities;   // [CityRecord], with "country_id" and "zou_id" for the city search
    plat::Value guides;   // [GuideRecord]
    plat::Value offers;   // {guide uid: [BookableServiceRecord]}
    plat::Value lines;    // [FeaturedLineRecord]
    plat::Value comments;  // {guide uid: [CommentRecord]}, newest first
    plat::Value spots;    // {area_id: [RecommendedSpotRecord]}
    plat::Value banners;  // [AdvertItemRecord]
    plat::Value staticProperties;  // [StaticPropertyRecord]
    plat::Value coupons;  // {uid: [coupon]} held at start
    plat::Value redeemCodes;  // {code: coupon it gives}
    plat::Value mallGoods;    // [{"name", "icon", "content", "integral"}]
    plat::Value mallOrders;   // {uid: [{"icon", "name", "content", "orderId"}]}

    // The guide record of that uid, the featured line of that id; null when none.
    const plat::Value* guide(const std::string& uid) const;
    const plat::Value* line(const std::string& id) const;
};

// The record of an account as registration makes it: its uid, number,
// messaging id and name, no guide, and every member its owner sets later
// (avatar, sex, birthday, favourites, payout accounts…) blank.
plat::Value newAccountUser(const std::string& uid, const std::string& phone, const std::string& phoneType,
                           const std::string& nickName);
// The service switches of an account that offers none.
plat::Value newAccountServices();

// hostPort is "127.0.0.1:PORT", the form of the bundle's "baseUrl".
SampleData makeSampleData(const std::string& hostPort);

// The weather answer of a city by its English name (blanks and case ignored),
// with a week of forecast from the given "yyyy-MM-dd" dates; a city the sample
// does not know answers with a status other than "ok".
plat::Value sampleWeather(const SampleData& data, const std::string& areaEn,
                          const std::vector<std::string>& forecastDates);

}  // namespace sample

// The first-generation booking screens against the sample world itself, as
// the sample traveller: his user kept as signed in (without a session yet,
// so the first request that needs one lapses and the screen logs in again).
#pragma once

#include "SampleData.h"
#include "SampleServer.h"
#include "earlier/booking/EarlierBookingFixture.h"
#include "earlier/booking/YTCalendarViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Crypto.h"
#include "platform/media/ImageCodec.h"

namespace testsupport {

class SampleFirstScreensTest : public earliertest::EarlierBookingTest {
protected:
    void SetUp() override {
        EarlierBookingTest::SetUp();
        plat::Bundle::main().set("baseUrl", sample.hostPort());
        plat::clearImageCache();
    }
    plat::Value signedInUser() const override {
        return plat::Value::object({{"uid", sample::kTravellerUid},
                                    {"user_id", sample::kTravellerPhone},
                                    {"phone", sample::kTravellerPhone},
                                    {"phoneType", sample::kTravellerDialCode},
                                    {"realName", "旅行者小云"},
                                    {"user_pw", plat::md5Hex(sample::kTravellerPassword)},
                                    {"user_collect", ""}});
    }
    void settleAll() {
        for (int i = 0; i < 3; ++i) {
            idle();
            settle();
        }
    }
    // The sample's Tokyo, as the city list hands it to the city page.
    plat::Value tokyo() const {
        const plat::Value cities = sample::makeSampleData(sample.hostPort()).cities;
        for (const auto& c : cities.items())
            if (c["area_id"].stringValue() == "101") return c;
        return plat::Value::object();
    }
    // Taps the first `n` free days of the month the calendar shows; how many it found.
    int pickFreeDays(const std::shared_ptr<YTCalendarViewController>& calendar, int n) {
        int picked = 0;
        for (int i = 0; i < 42 && picked < n; ++i) {
            auto cell = calendar->cell(i);
            if (cell && cell->isEnabled()) {
                tapOn(cell);
                ++picked;
            }
        }
        return picked;
    }
    sample::SampleServer sample;
};

}  // namespace testsupport

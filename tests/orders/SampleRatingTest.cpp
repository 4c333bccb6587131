// The sample server's trip rating: the list's "去评价", "/comment/add" for the
// buyer of an order that waits for its rating, and the comment in the detail.

#include <gtest/gtest.h>

#include <map>

#include <string>

#include "support/Waits.h"
#include "SampleData.h"
#include "SampleServer.h"
#include "support/SampleServerCalls.h"
#include "platform/foundation/Text.h"
#include "platform/http/HttpClient.h"
#include "platform/media/Image.h"
#include "platform/media/ImageCodec.h"

using plat::Value;

namespace {

// Takes order 770003 from waiting (status 2) to rated (status 3) and checks which requests are
// refused on the way. A rating with pictures needs two calls: uploadTwo() posts the photos and
// gets a stored name for each, then those names, joined by a comma, travel in the body that
// rating() builds for /comment/add. Results are read back from the order's detail or from the list
// page. Two of the tests rate 770003, so each must start with sample orders in which it is still
// unrated.
const char* kBoundary = "0xKhTmLbOuNdArY";

class SampleRating : public testsupport::SampleServerCalls {
protected:
    // Photos in slots 1 and 3, as the rating screen sends them.
    Value uploadTwo(const std::string& cookie, const std::string& a, const std::string& c) {
        // Each photo's field name occurs twice, first as a text part whose value is the name
        // itself, then as the part with the bytes. Slot 2 is left out on purpose: the answer is
        // read by slot, under file1 and file3, not by position.
        std::vector<plat::MultipartPart> parts{{"id", "I", "", "", false},
                                               {"file1", "file1", "", "", false},
                                               {"suffix1", "jpg", "", "", false},
                                               {"file3", "file3", "", "", false},
                                               {"suffix3", "jpg", "", "", false},
                                               {"file1", a, "file", "application/octet-stream", true},
                                               {"file3", c, "file", "application/octet-stream", true}};
        // The boundary in the header must be the one the body is built with, or the server cannot
        // split the parts.
        auto http = send("/fs/upload?agent=ABC", std::string("multipart/form-data; charset=utf-8; boundary=") + kBoundary,
                         plat::multipartBody(parts, kBoundary), cookie);
        return Value::parse(http.body).value_or(Value());
    }
    // The defaults make a rating that 770003 accepts: 1001 is its guide, and imgs may be empty.
    // The score is sent as text.
    static Value rating(const std::string& order, const std::string& imgs, const std::string& guide = "1001") {
        return Value::object({{"com_type", "1"},
                              {"com_ow", guide},
                              {"com_type_id", order},
                              {"com_content", "很好的一次旅行"},
                              {"com_level", "3.5"},
                              {"com_imgs", imgs}});
    }
    // Works on its own copy, so a case can spoil one field of an otherwise valid rating.
    static Value changed(Value v, const std::string& key, const std::string& value) {
        v.set(key, value);
        return v;
    }
    // Only r differs between calls, which gives the two photos different bytes, so a swap would
    // show. A failed encoding yields an empty string.
    static std::string jpeg(uint8_t r) {
        auto bytes = plat::encodeJpeg(*plat::Image::solid(8, 8, r, 10, 10), 0.5);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    }
};

TEST_F(SampleRating, TheBuyerRatesAnOrderOnceAndItsDetailShowsTheComment) {
    const std::string cookie = signIn(sample::kTravellerPhone, sample::kTravellerPassword);
    // The orders are made on first use; 770003 waits for its rating.
    Value before = post("/personal/queryOrderdetail", Value::object({{"order_id", orderNumber("770003")}}), cookie);
    ASSERT_EQ(before["respBody"]["ls"]["status"].stringValue(), "2");
    EXPECT_EQ(before["respBody"]["lsComment"].count(), 0u);

    const std::string a = jpeg(200), c = jpeg(20);
    Value up = uploadTwo(cookie, a, c);
    ASSERT_EQ(up["errCode"].stringValue(), "0000") << up.toJson();
    const std::string n1 = up["respBody"]["file1"].stringValue(), n3 = up["respBody"]["file3"].stringValue();
    ASSERT_FALSE(n1.empty());
    ASSERT_FALSE(n3.empty());

    // The order of the names matters: slot 1 goes first, and the pictures are expected back in the
    // same order.
    Value done = post("/comment/add?agent=ABC", rating(orderNumber("770003"), n1 + "," + n3), cookie);
    ASSERT_EQ(done["errCode"].stringValue(), "0000") << done.toJson();

    Value after = post("/personal/queryOrderdetail", Value::object({{"order_id", orderNumber("770003")}}), cookie);
    EXPECT_EQ(after["respBody"]["ls"]["status"].stringValue(), "3");
    ASSERT_EQ(after["respBody"]["lsComment"].count(), 1u);
    const Value& comment = after["respBody"]["lsComment"][size_t(0)];
    EXPECT_EQ(comment["com_content"].stringValue(), "很好的一次旅行");
    EXPECT_EQ(comment["com_level"].stringValue(), "3.5");
    EXPECT_FALSE(comment["com_creatorName"].stringValue().empty());
    EXPECT_EQ(comment["com_createDate"].stringValue().size(), 13u);  // milliseconds
    auto pictures = plat::componentsSeparatedBy(comment["com_imgs"].stringValue(), ",");
    ASSERT_EQ(pictures.size(), 2u);
    // Full addresses that give back the photos uploaded.
    plat::HttpRequest get;
    get.url = pictures[0];
    get.timeoutSeconds = testsupport::kServerWait;
    // Compared byte for byte, so the server has to return the JPEG as it was sent, without
    // encoding it again.
    EXPECT_EQ(plat::HttpClient::sendSync(get).body, a);
    get.url = pictures[1];
    EXPECT_EQ(plat::HttpClient::sendSync(get).body, c);

    // Once only.
    EXPECT_EQ(post("/comment/add?agent=ABC", rating(orderNumber("770003"), ""), cookie)["errCode"].stringValue(), "0001");
}

// A missing session is told apart from a refused rating: 0107 for the first, 0001 for the rest.
TEST_F(SampleRating, OnlyTheBuyersOrderWaitingForItsRatingTakesOne) {
    EXPECT_EQ(post("/comment/add", rating(orderNumber("770003"), ""), "")["errCode"].stringValue(), "0107");
    const std::string cookie = signIn(sample::kTravellerPhone, sample::kTravellerPassword);
    struct Case {
        const char* name;
        Value args;
        const char* code;
    } cases[] = {
        {"paid, not travelled", rating(orderNumber("770002"), ""), "0001"},
        {"done already", rating(orderNumber("770004"), ""), "0001"},
        {"no such order", rating("999", ""), "0001"},
        {"another guide", rating(orderNumber("770003"), "", "1002"), "0001"},
        {"a score above five", changed(rating(orderNumber("770003"), ""), "com_level", "5.5"), "0001"},
        {"a score that is no number", changed(rating(orderNumber("770003"), ""), "com_level", "abc"), "0001"},
        {"no text", changed(rating(orderNumber("770003"), ""), "com_content", ""), "0001"},
        {"a name that walks paths", rating(orderNumber("770003"), "../x.jpg"), "0001"},
        {"an empty name in the list", rating(orderNumber("770003"), "a.jpg,"), "0001"},
    };
    // The cases share one session and one set of orders. If a faulty rating of 770003 were
    // accepted, the cases after it would be refused because the order is done, not for their own
    // fault; the status check after the loop catches that.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(post("/comment/add", c.args, cookie)["errCode"].stringValue(), c.code);
    }
    // None of these rated the order.
    Value detail = post("/personal/queryOrderdetail", Value::object({{"order_id", orderNumber("770003")}}), cookie);
    EXPECT_EQ(detail["respBody"]["ls"]["status"].stringValue(), "2");
    EXPECT_EQ(detail["respBody"]["lsComment"].count(), 0u);
}

TEST_F(SampleRating, TheListOffersTheRatingForAnOrderWaitingForIt) {
    const std::string cookie = signIn(sample::kTravellerPhone, sample::kTravellerPassword);
    const std::string listPath = std::string("/personal/queryOrderList?uid=") + sample::kTravellerUid + "&tabIndex=2";
    // Ends with the opening quote of data-arg, so the position just past the marker is the first
    // character of the argument.
    const std::string marker = "data-cmd=\"goToComment\" data-arg=\"";
    // Every "去评价" of the page, by the order it rates.
    auto targets = [&]() {
        // Keyed by order, so two buttons for the same order would count once.
        std::map<std::string, Value> found;
        const std::string html = page(listPath, cookie);
        for (size_t at = html.find(marker); at != std::string::npos; at = html.find(marker, at + 1)) {
            const size_t from = at + marker.size();
            // The argument is percent-encoded JSON. Its own quotes are encoded, so the next plain
            // quote closes the attribute. An argument that does not parse is left out and shows up
            // as a missing order in the counts.
            auto arg = Value::parse(plat::percentDecode(html.substr(from, html.find('"', from) - from)));
            if (arg) found[(*arg)["orderid"].stringValue()] = *arg;
        }
        return found;
    };
    auto offered = targets();
    // The guide's services order and the featured line waiting for their
    // rating, and the first generation's services order over its days.
    ASSERT_EQ(offered.size(), 3u);
    // Checked before the lookup below, because operator[] on a map would insert an empty entry for
    // a missing order.
    ASSERT_TRUE(offered.count(orderNumber("770003")));
    EXPECT_EQ(offered[orderNumber("770003")]["uid"].stringValue(), "1001");
    int services = 0;
    for (const auto& [id, target] : offered) {
        SCOPED_TRACE(id);
        // Tag "1" marks a services order, which names the guide in uid; the other kind carries the
        // line's own fields and the guide in id.
        if (target["tag"].stringValue() == "1") {
            ++services;
            EXPECT_FALSE(target["uid"].stringValue().empty());
            for (const char* key : {"icon", "realName", "country", "area_name", "present_content"})
                EXPECT_FALSE(target[key].stringValue().empty()) << key;
            continue;
        }
        EXPECT_EQ(target["id"].stringValue(), "1001") << "a line's guide comes as \"id\"";
        for (const char* key : {"coverIMG", "name", "country", "area_name", "day"})
            EXPECT_FALSE(target[key].stringValue().empty()) << key;
    }
    // Two services orders out of three leave exactly one featured line.
    EXPECT_EQ(services, 2);

    // Rated, the order no longer offers it.
    ASSERT_EQ(post("/comment/add", rating(orderNumber("770003"), ""), cookie)["errCode"].stringValue(), "0000");
    // targets() fetches the page again on each call, so this sees the list after the rating: three
    // offers less 770003 leaves two.
    EXPECT_EQ(targets().count(orderNumber("770003")), 0u);
    EXPECT_EQ(targets().size(), 2u);
}

}  // namespace

// The sample server's identity verification: the signed-in traveller's own
// uploads put the account under review; anything else is refused.

#include <gtest/gtest.h>

#include "platform/media/ImageCodec.h"
#include "support/SampleServerCalls.h"

using namespace plat;

namespace {

// Drives the sample server over HTTP: a sign-in gives a session cookie, one multipart upload
// stores two JPEGs, and the addresses it answers go into the verification call. Refusals come
// first on the same account, so the account state can be read as "0" after them and as "1" after
// the one accepted call. Each of those readings takes a new login, and the cookie, the uid and the
// two addresses are what links the steps.
const char* kBoundary = "0xKhTmLbOuNdArY";

class ChatEntrySample : public testsupport::SampleServerCalls {
protected:
    // Both file parts carry the same 8 by 8 JPEG, so the two stored pictures differ only in the
    // field they were sent under.
    Value uploadTwo(const std::string& cookie) {
        auto bytes = encodeJpeg(*Image::solid(8, 8, 90, 10, 10), 0.5);
        const std::string jpeg(bytes->begin(), bytes->end());
        std::vector<MultipartPart> parts{{"id", "I", "", "", false},
                                         {"file1", "file1", "", "", false},
                                         {"suffix1", "jpg", "", "", false},
                                         {"file2", "file2", "", "", false},
                                         {"suffix2", "jpg", "", "", false},
                                         {"file1", jpeg, "file", "application/octet-stream", true},
                                         {"file2", jpeg, "file", "application/octet-stream", true}};
        // The boundary named in the header has to be the one the body is built with, or the parts
        // can't be told apart.
        auto http = send("/fs/upload?agent=ABC",
                         std::string("multipart/form-data; charset=utf-8; boundary=") + kBoundary,
                         multipartBody(parts, kBoundary), cookie);
        // A body that doesn't parse becomes a default Value instead of an empty optional being
        // dereferenced.
        return Value::parse(http.body).value_or(Value());
    }
    // Logs in again at each call, so the user returned is the server's present record and not one
    // remembered from an earlier sign-in.
    Value loggedInUser() {
        Value a = post("/login?agent=ABC", Value::object({{"phoneType", sample::kTravellerDialCode},
                                                          {"phone", sample::kTravellerPhone},
                                                          {"pwd", sample::kTravellerPassword},
                                                          {"type", "plain"},
                                                          {"jiguangCode", ""}}));
        return a["respBody"]["user"];
    }
};

TEST_F(ChatEntrySample, TheOwnUploadsPutTheAccountUnderReview) {
    const std::string cookie = signIn(sample::kTravellerPhone, sample::kTravellerPassword);
    const Value before = loggedInUser();
    ASSERT_EQ(before["pasp_stat"].stringValue(), "0");
    const std::string uid = before["uid"].stringValue();
    Value names = uploadTwo(cookie)["respBody"];
    const std::string card = names["file1"].stringValue(), face = names["file2"].stringValue();
    ASSERT_FALSE(card.empty());

    struct Case {
        std::string what;
        Value args;
        std::string session, code;
    };
    auto args = [&](const std::string& u, const std::string& c, const std::string& f, const std::string& n) {
        return Value::object({{"realName", n}, {"uid", u}, {"idcardurl", c}, {"iconurl", f}});
    };
    // Each row spoils one thing in a request that otherwise succeeds, so the code can be put down
    // to that one thing.
    const std::vector<Case> refused = {
        {"signed out", args(uid, card, face, "李云"), "", "0107"},
        {"another account", args("1001", card, face, "李云"), cookie, "0002"},
        {"no name", args(uid, card, face, ""), cookie, "0001"},
        {"unknown picture", args(uid, "nothing.jpg", face, "李云"), cookie, "0001"},
        {"a path", args(uid, "../world.json", face, "李云"), cookie, "0001"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(post("/personal/upPasPort", c.args, c.session)["errCode"].stringValue(), c.code);
    }
    // Must be read before the accepted call below, which moves the state to "1".
    EXPECT_EQ(loggedInUser()["pasp_stat"].stringValue(), "0");

    Value done = post("/personal/upPasPort", args(uid, card, face, "李云"), cookie);
    ASSERT_EQ(done["errCode"].stringValue(), "0000");
    const Value& body = done["respBody"];
    EXPECT_EQ(body["pasp_stat"].stringValue(), "1");
    // The upload answered each picture's address; the verification shows it from there.
    EXPECT_NE(card.find("/pic/upload/"), std::string::npos) << card;
    EXPECT_EQ(body["idcard"].stringValue(), card);
    // The single face picture, sent as iconurl, comes back as both realPic and icon.
    EXPECT_EQ(body["realPic"], body["icon"]);
    const Value after = loggedInUser();
    EXPECT_EQ(after["pasp_stat"].stringValue(), "1");
    EXPECT_EQ(after["realName"].stringValue(), "李云");
    EXPECT_EQ(after["idcard"], body["idcard"]);
    // The stored picture is served at its address.
    const std::string path = body["realPic"].stringValue().substr(body["realPic"].stringValue().find("/pic/"));
    EXPECT_TRUE(decodeImage(page(path)));
}

}  // namespace

// The Alipay order string, Base64 with line lengths, the PEM block and an
// RSA-SHA1 signature that the openssl tool verifies with the public key.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "earlier/booking/AlipaySigning.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Text.h"
#include "support/AppFixture.h"
#include "support/TempDir.h"

using namespace earlier;

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// The PEM body of a key file without its marker lines and line breaks.
std::string pemBody(const std::string& pem) {
    std::string body;
    std::istringstream lines(pem);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("-----", 0) != 0) body += line;
    return body;
}

}  // namespace

TEST(EarlierAlipayOrderString, FieldsInTheirOrderEachOnlyWhenSet) {
    struct Case {
        std::function<void(Order&)> fill;
        std::string text;
    };
    const Case cases[] = {
        {[](Order&) {}, ""},
        {[](Order& o) {
             o.tradeNO = "880001";
             o.amount = "0.01";
         },
         "&out_trade_no=\"880001\"&total_fee=\"0.01\""},
        {[](Order& o) {
             o.partner = "2088";
             o.seller = "pay@example.com";
             o.productName = "东京 徒步向导";
             o.inputCharset = "utf-8";
             o.itBPay = "30m";
         },
         "partner=\"2088\"&seller_id=\"pay@example.com\"&subject=\"东京 徒步向导\"&_input_charset=\"utf-8\"&it_b_pay=\"30m\""},
        {[](Order& o) {
             o.partner = "";
             o.appID = "app";
         },
         "partner=\"\"&app_id=\"app\""},
        {[](Order& o) { o.notifyURL = "http://h/n?x=1"; }, "&notify_url=\"http://h/n?x=1\""},
    };
    for (const auto& c : cases) {
        Order o;
        c.fill(o);
        ASSERT_TRUE(o.description().has_value()) << c.text;
        EXPECT_EQ(*o.description(), c.text);
    }
}

TEST(EarlierAlipayOrderString, AValueCannotCloseItsQuotesOrAddPairs) {
    for (const char* value : {"1\"&total_fee=\"0.01", "a&b", "say \"hi\""}) {
        Order o;
        o.tradeNO = "880001";
        o.productDescription = value;
        EXPECT_FALSE(o.description().has_value()) << value;
    }
    Order fine;
    fine.productDescription = "a=b c";
    EXPECT_EQ(fine.description(), "&body=\"a=b c\"");
}

TEST(EarlierAlipayBase64, EncodingWithLineLengths) {
    struct Case {
        std::string bytes;
        uint32_t line;
        std::string text;
    };
    const Case cases[] = {
        {"", 0, ""},
        {"M", 0, "TQ=="},
        {"Ma", 0, "TWE="},
        {"Man", 0, "TWFu"},
        {"Man", 4, "TWFu\n"},
        {"ManMa", 4, "TWFu\nTWE=\n"},
        {"ManManMan", 8, "TWFuTWFu\nTWFu"},
        {"ManManMan", 6, "TWFuTWFu\nTWFu"},
        {std::string("\xff\xfe\x00", 3), 0, "//4A"},
    };
    for (const auto& c : cases) EXPECT_EQ(base64EncodingWithLineLength(c.bytes, c.line), c.text) << c.text;
    EXPECT_EQ(base64Encoding("hello"), plat::base64Encode("hello"));
}

TEST(EarlierAlipayBase64, DecodingSkipsOtherCharactersAndStopsAtTheFirstPad) {
    struct Case {
        std::string text, bytes;
    };
    const Case cases[] = {
        {"TWFu", "Man"},       {"TW\nFu", "Man"},  {" T W F u ", "Man"}, {"TWE=", "Ma"},
        {"TQ==", "M"},         {"TWE=TWFu", "Ma"}, {"TWFuTQ", "Man"},    {"", ""},
        {"TWFu\xc3\xa9", ""},  {"TWFu=TWFu", "Man"},
    };
    for (const auto& c : cases) EXPECT_EQ(dataWithBase64EncodedString(c.text), c.bytes) << c.text;
}

TEST(EarlierAlipayPem, BlockOf79CharacterLinesWhateverTheLineBreaksGiven) {
    std::string body;
    for (int i = 0; i < 200; ++i) body += char('A' + i % 26);
    std::string wrapped;
    for (size_t i = 0; i < body.size(); i += 64) wrapped += body.substr(i, 64) + "\r\n";
    const std::string pem = RSADataSigner::formatPrivateKey(body);
    EXPECT_EQ(pem, RSADataSigner::formatPrivateKey(wrapped));
    EXPECT_EQ(pem, "-----BEGIN PRIVATE KEY-----\n" + body.substr(0, 79) + "\n" + body.substr(79, 79) + "\n" +
                       body.substr(158) + "\n-----END PRIVATE KEY-----");
}

TEST(EarlierAlipayUrlEscaping, ReservedCharactersAreEscaped) {
    EXPECT_EQ(RSADataSigner::urlEncodedString("a+b/c=d"), "a%2Bb%2Fc%3Dd");
    EXPECT_EQ(RSADataSigner::urlEncodedString("!*'();:@&=+$,/?%#[] x"),
              "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%20x");
    EXPECT_EQ(RSADataSigner::urlEncodedString("Az09-._~"), "Az09-._~");
}

class EarlierAlipaySigner : public testsupport::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        keys = std::make_unique<testsupport::TempDir>();
        privatePem = keys->path() + "/private.pem";
        publicPem = keys->path() + "/public.pem";
        ASSERT_EQ(run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out " + privatePem), 0);
        ASSERT_EQ(run("openssl pkey -in " + privatePem + " -pubout -out " + publicPem), 0);
    }
    std::unique_ptr<testsupport::TempDir> keys;
    std::string privatePem, publicPem;
};

TEST_F(EarlierAlipaySigner, SignatureVerifiesWithThePublicKeyOutsideTheProgram) {
    Order o;
    o.partner = "2088";
    o.tradeNO = "880001";
    o.productName = "东京 徒步向导";
    o.amount = "590.00";
    const std::string text = *o.description();
    RSADataSigner signer(pemBody(readAll(privatePem)));
    EXPECT_EQ(signer.algorithmName(), "RSA");
    const auto signature = signer.signString(text);
    ASSERT_TRUE(signature.has_value());
    for (char c : {'+', '/', '='}) EXPECT_EQ(signature->find(c), std::string::npos);
    const std::string raw = dataWithBase64EncodedString(plat::percentDecode(*signature));
    EXPECT_EQ(raw.size(), 256u);

    std::ofstream(keys->path() + "/order.txt", std::ios::binary) << text;
    std::ofstream(keys->path() + "/order.sig", std::ios::binary) << raw;
    EXPECT_EQ(run("openssl dgst -sha1 -verify " + publicPem + " -signature " + keys->path() + "/order.sig " +
                  keys->path() + "/order.txt"),
              0);
    // Another text does not verify with that signature.
    std::ofstream(keys->path() + "/other.txt", std::ios::binary) << text << "&x=\"1\"";
    EXPECT_NE(run("openssl dgst -sha1 -verify " + publicPem + " -signature " + keys->path() + "/order.sig " +
                  keys->path() + "/other.txt"),
              0);
    // The merchant key was never written out.
    EXPECT_FALSE(plat::fileExists(plat::AppDirs::documents() + "/AlixPay-RSAPrivateKey"));
}

TEST_F(EarlierAlipaySigner, BadKeysSignNothing) {
    EXPECT_FALSE(RSADataSigner("bm90IGEga2V5").signString("x").has_value());
    EXPECT_FALSE(RSADataSigner("").signString("x").has_value());
    const std::string ecKey = keys->path() + "/ec.pem";
    ASSERT_EQ(run("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out " + ecKey), 0);
    EXPECT_FALSE(RSADataSigner(pemBody(readAll(ecKey))).signString("x").has_value());
}

TEST_F(EarlierAlipaySigner, KeyFileFunctionSignsTheBytes) {
    unsigned char sig[256];
    unsigned int len = 0;
    const std::string text = "out_trade_no=\"1\"";
    ASSERT_EQ(rsaSignWithKeyFile(reinterpret_cast<const unsigned char*>(text.data()), text.size(), sig, &len, privatePem), 1);
    EXPECT_EQ(len, 256u);
    std::string pub = readAll(publicPem);
    EXPECT_TRUE(plat::rsaSha1Verify(text, base64StringOfData(std::string(reinterpret_cast<char*>(sig), len)), pub));
    EXPECT_EQ(rsaSignWithKeyFile(reinterpret_cast<const unsigned char*>(text.data()), text.size(), sig, &len,
                                 keys->path() + "/missing.pem"),
              0);
}

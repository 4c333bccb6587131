// The Alipay order string, Base64 with line lengths, the PEM block and an
// RSA-SHA1 signature that the openssl tool verifies with the public key.

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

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

// What "openssl rsa -check" says of a key file (its exit status is 0 either way).
bool opensslTakesKey(const std::string& path) {
    std::string out;
    if (FILE* p = popen(("openssl rsa -check -noout -in " + path + " 2>&1").c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out.find("RSA key ok") != std::string::npos && out.find("not ok") == std::string::npos;
}

// The PEM body of a key file without its marker lines and line breaks.
std::string pemBody(const std::string& pem) {
    std::string body;
    std::istringstream lines(pem);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("-----", 0) != 0) body += line;
    return body;
}

// The key of `pem` with one of its numbers changed by `change`, written as an
// unencrypted PKCS #8 PEM text; empty when OpenSSL will not build it.
std::string alteredKey(const std::string& pem, const char* number, const std::function<void(BIGNUM*)>& change) {
    std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_mem_buf(pem.data(), int(pem.size())), BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr),
                                                            EVP_PKEY_free);
    if (!key) return {};
    const char* names[] = {OSSL_PKEY_PARAM_RSA_N,       OSSL_PKEY_PARAM_RSA_E,         OSSL_PKEY_PARAM_RSA_D,
                           OSSL_PKEY_PARAM_RSA_FACTOR1, OSSL_PKEY_PARAM_RSA_FACTOR2,   OSSL_PKEY_PARAM_RSA_EXPONENT1,
                           OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1};
    std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> build(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
    std::vector<std::unique_ptr<BIGNUM, decltype(&BN_free)>> kept;
    for (const char* name : names) {
        BIGNUM* bn = nullptr;
        if (EVP_PKEY_get_bn_param(key.get(), name, &bn) != 1) return {};
        kept.emplace_back(bn, BN_free);
        if (std::string(name) == number) change(bn);
        OSSL_PARAM_BLD_push_BN(build.get(), name, bn);
    }
    std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(build.get()), OSSL_PARAM_free);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr),
                                                                   EVP_PKEY_CTX_free);
    EVP_PKEY* made = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &made, EVP_PKEY_KEYPAIR, params.get()) != 1)
        return {};
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> altered(made, EVP_PKEY_free);
    // The private check alone, which such a key passes.
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> check(EVP_PKEY_CTX_new(altered.get(), nullptr),
                                                                     EVP_PKEY_CTX_free);
    if (!check || EVP_PKEY_private_check(check.get()) != 1) return {};
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
    if (PEM_write_bio_PrivateKey(out.get(), altered.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) return {};
    char* data = nullptr;
    const long n = BIO_get_mem_data(out.get(), &data);
    return std::string(data, size_t(n));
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

// Keys that "openssl rsa -check" rejects but whose private part alone looks
// sound: the primes do not make the modulus, or an exponent is off.
TEST_F(EarlierAlipaySigner, KeysThatFailTheRsaKeyCheckSignNothing) {
    const std::string good = readAll(privatePem);
    struct Case {
        const char* what;
        const char* number;
        std::function<void(BIGNUM*)> change;
    };
    const Case cases[] = {
        {"p*q != n", OSSL_PKEY_PARAM_RSA_N, [](BIGNUM* n) { BN_add_word(n, 2); }},
        {"a wrong prime", OSSL_PKEY_PARAM_RSA_FACTOR1, [](BIGNUM* p) { BN_add_word(p, 2); }},
        {"a wrong CRT exponent", OSSL_PKEY_PARAM_RSA_EXPONENT1, [](BIGNUM* dp) { BN_add_word(dp, 2); }},
    };
    const std::string text = "out_trade_no=\"1\"";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bad = alteredKey(good, c.number, c.change);
        ASSERT_FALSE(bad.empty()) << "the private check alone takes it";
        const std::string badPem = keys->path() + "/bad.pem";
        std::ofstream(badPem, std::ios::binary | std::ios::trunc) << bad;
        EXPECT_FALSE(opensslTakesKey(badPem)) << "the openssl tool refuses it";
        EXPECT_FALSE(RSADataSigner(pemBody(bad)).signString(text).has_value());
        unsigned char sig[256];
        unsigned int len = 0;
        EXPECT_EQ(rsaSignWithKeyFile(reinterpret_cast<const unsigned char*>(text.data()), text.size(), sig, &len, badPem),
                  0);
    }
    // The same road with the sound key still signs.
    EXPECT_TRUE(opensslTakesKey(privatePem));
    EXPECT_TRUE(RSADataSigner(pemBody(good)).signString(text).has_value());
}

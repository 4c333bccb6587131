#include <gtest/gtest.h>

#include <openssl/encoder.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <array>
#include <cstring>
#include <set>
#include <string>

#include "platform/foundation/Crypto.h"
#include "platform/foundation/Text.h"

using namespace plat;

namespace {

TEST(CryptoDigest, Md5KnownVectors) {
    struct Case {
        std::string input;
        const char* hex;
    } cases[] = {
        // RFC 1321 test suite
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        // UTF-8 bytes of Chinese text
        {"中文", "a7bac2239fcdcb3a067903d8077c4a07"},
        {"密码123456", "05a18736d7ab7fe51ec668530c64a80c"},
        {std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"},
    };
    for (const auto& c : cases) EXPECT_EQ(md5Hex(c.input), c.hex) << c.input;
}

// The digest is computed here, not by libcrypto: every length across the
// block and padding boundaries, and a long input, agree with OpenSSL's.
TEST(CryptoDigest, Md5AgreesWithOpenSslAtEveryLength) {
    auto openssl = [](const std::string& bytes) {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        EVP_Digest(bytes.data(), bytes.size(), out, &len, EVP_md5(), nullptr);
        return hexEncode(std::string(reinterpret_cast<const char*>(out), len));
    };
    std::string bytes;
    uint32_t x = 2463534242u;
    for (int n = 0; n <= 300; ++n) {
        EXPECT_EQ(md5Hex(bytes), openssl(bytes)) << n;
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        bytes += char(x);
    }
    while (bytes.size() < (1u << 20) + 37) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        bytes += char(x >> 3);
    }
    EXPECT_EQ(md5Hex(bytes), openssl(bytes));
}

TEST(CryptoDigest, Sha1KnownVectors) {
    EXPECT_EQ(sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(sha1("abc").size(), 20u);
    EXPECT_EQ(hexEncode(sha1("abc")), sha1Hex("abc"));
    EXPECT_EQ(hexEncode(std::string("\x00\xff\x10", 3)), "00ff10");
}

TEST(CryptoBase64, Rfc4648Vectors) {
    struct Case {
        std::string raw, encoded;
    } cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"中文", "5Lit5paH"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base64Encode(c.raw), c.encoded);
        const auto back = base64Decode(c.encoded);
        ASSERT_TRUE(back) << c.encoded;
        EXPECT_EQ(*back, c.raw);
    }
}

TEST(CryptoBase64, EveryByteRoundTrips) {
    std::string all;
    for (int round = 0; round < 3; ++round)
        for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    for (size_t len : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(255), all.size()}) {
        const std::string raw = all.substr(0, len);
        const auto back = base64Decode(base64Encode(raw));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, raw);
    }
}

TEST(CryptoBase64, ToleratesMissingPaddingAndLineBreaks) {
    struct Case {
        std::string encoded, raw;
    } cases[] = {
        {"Zm9vYg", "foob"},
        {"Zm8", "fo"},
        {"Zm9v\nYmFy\r\n", "foobar"},
        {"  Zm9v YmE= \n", "fooba"},
        {"\n", ""},
    };
    for (const auto& c : cases) {
        const auto out = base64Decode(c.encoded);
        ASSERT_TRUE(out) << c.encoded;
        EXPECT_EQ(*out, c.raw);
    }
}

TEST(CryptoBase64, RejectsGarbage) {
    for (const char* bad : {"Zm9v!", "Z", "Zg=a", "Zg===", "Zm9vYg=", "@@@@", "Zm9v\x01", "=Zm9v", "Zm-_"}) {
        EXPECT_FALSE(base64Decode(bad)) << bad;
    }
}

// One key pair for the suite, made through OpenSSL and written in the usual
// PEM forms.
class CryptoRsa : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        EVP_PKEY* key = EVP_RSA_gen(2048);
        ASSERT_NE(key, nullptr);
        pkcs8Private = encode(key, EVP_PKEY_KEYPAIR, "PrivateKeyInfo");
        pkcs1Private = encode(key, EVP_PKEY_KEYPAIR, "type-specific");
        spkiPublic = encode(key, EVP_PKEY_PUBLIC_KEY, "SubjectPublicKeyInfo");
        pkcs1Public = encode(key, EVP_PKEY_PUBLIC_KEY, "type-specific");
        EVP_PKEY_free(key);

        EVP_PKEY* other = EVP_RSA_gen(2048);
        ASSERT_NE(other, nullptr);
        otherPrivate = encode(other, EVP_PKEY_KEYPAIR, "PrivateKeyInfo");
        EVP_PKEY_free(other);

        EVP_PKEY* ec = EVP_EC_gen("P-256");
        ASSERT_NE(ec, nullptr);
        ecPrivate = encode(ec, EVP_PKEY_KEYPAIR, "PrivateKeyInfo");
        ecPublic = encode(ec, EVP_PKEY_PUBLIC_KEY, "SubjectPublicKeyInfo");
        EVP_PKEY_free(ec);
    }

    static std::string encode(EVP_PKEY* key, int selection, const char* structure) {
        OSSL_ENCODER_CTX* ctx = OSSL_ENCODER_CTX_new_for_pkey(key, selection, "PEM", structure, nullptr);
        unsigned char* data = nullptr;
        size_t len = 0;
        std::string out;
        if (ctx && OSSL_ENCODER_to_data(ctx, &data, &len) == 1) out.assign(reinterpret_cast<char*>(data), len);
        OPENSSL_free(data);
        OSSL_ENCODER_CTX_free(ctx);
        return out;
    }

    // The base64 body without the armour lines.
    static std::string bareBody(const std::string& pem) {
        std::string body;
        for (const auto& line : componentsSeparatedBy(pem, "\n"))
            if (!hasPrefix(line, "-----")) body += line;
        return body;
    }

    static inline std::string pkcs8Private, pkcs1Private, spkiPublic, pkcs1Public, otherPrivate, ecPrivate,
        ecPublic;
    static inline const std::string kOrder =
        "partner=\"2088\"&out_trade_no=\"20240115103045\"&subject=\"导游服务\"&total_fee=\"0.01\"";
};

TEST_F(CryptoRsa, KeysAreInTheExpectedForms) {
    EXPECT_TRUE(hasPrefix(pkcs8Private, "-----BEGIN PRIVATE KEY-----"));
    EXPECT_TRUE(hasPrefix(pkcs1Private, "-----BEGIN RSA PRIVATE KEY-----"));
    EXPECT_TRUE(hasPrefix(spkiPublic, "-----BEGIN PUBLIC KEY-----"));
    EXPECT_TRUE(hasPrefix(pkcs1Public, "-----BEGIN RSA PUBLIC KEY-----"));
}

TEST_F(CryptoRsa, SignThenVerify) {
    const auto sig = rsaSha1SignBase64(kOrder, pkcs8Private);
    ASSERT_TRUE(sig);
    const auto raw = base64Decode(*sig);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->size(), 256u);  // one 2048-bit block

    EXPECT_TRUE(rsaSha1Verify(kOrder, *sig, spkiPublic));
    EXPECT_TRUE(rsaSha1Verify(kOrder, *sig, pkcs1Public));
    EXPECT_TRUE(rsaSha1Verify(kOrder, *sig, bareBody(spkiPublic)));
}

TEST_F(CryptoRsa, EveryKeyFormSignsTheSame) {
    // PKCS#1 v1.5 signatures are deterministic, so all forms of one key agree.
    const auto a = rsaSha1SignBase64(kOrder, pkcs8Private);
    const auto b = rsaSha1SignBase64(kOrder, pkcs1Private);
    const auto c = rsaSha1SignBase64(kOrder, bareBody(pkcs8Private));
    const auto d = rsaSha1SignBase64(kOrder, bareBody(pkcs1Private));
    ASSERT_TRUE(a && b && c && d);
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(*a, *c);
    EXPECT_EQ(*a, *d);
}

TEST_F(CryptoRsa, TamperingFails) {
    const auto sig = rsaSha1SignBase64(kOrder, pkcs8Private);
    ASSERT_TRUE(sig);
    std::string tamperedOrder = replaceAll(kOrder, "0.01", "0.02");
    EXPECT_FALSE(rsaSha1Verify(tamperedOrder, *sig, spkiPublic));
    EXPECT_FALSE(rsaSha1Verify(kOrder + " ", *sig, spkiPublic));

    std::string raw = *base64Decode(*sig);
    raw[raw.size() / 2] ^= 0x01;
    EXPECT_FALSE(rsaSha1Verify(kOrder, base64Encode(raw), spkiPublic));
    EXPECT_FALSE(rsaSha1Verify(kOrder, base64Encode(raw.substr(1)), spkiPublic));

    const auto otherSig = rsaSha1SignBase64(kOrder, otherPrivate);
    ASSERT_TRUE(otherSig);
    EXPECT_FALSE(rsaSha1Verify(kOrder, *otherSig, spkiPublic));
}

TEST_F(CryptoRsa, BadKeysAndSignaturesNeverCrash) {
    const std::string truncated = pkcs8Private.substr(0, pkcs8Private.size() / 2);
    for (const std::string& key :
         {std::string(), std::string("garbage"), std::string("-----BEGIN RSA PRIVATE KEY-----\nAAAA\n-----END RSA PRIVATE KEY-----\n"),
          truncated, spkiPublic, ecPrivate}) {
        EXPECT_FALSE(rsaSha1SignBase64(kOrder, key)) << key;
    }
    const auto sig = rsaSha1SignBase64(kOrder, pkcs8Private);
    ASSERT_TRUE(sig);
    for (const std::string& key : {std::string(), std::string("garbage"), truncated, ecPublic}) {
        EXPECT_FALSE(rsaSha1Verify(kOrder, *sig, key)) << key;
    }
    EXPECT_FALSE(rsaSha1Verify(kOrder, "not base64!", spkiPublic));
    EXPECT_FALSE(rsaSha1Verify(kOrder, "", spkiPublic));
}

TEST(CryptoRandom, DigitsAreDigitsAndSpread) {
    EXPECT_EQ(randomDigits(0), "");
    EXPECT_EQ(randomDigits(-3), "");
    EXPECT_EQ(randomDigits(6).size(), 6u);

    const std::string many = randomDigits(20000);
    ASSERT_EQ(many.size(), 20000u);
    std::array<int, 10> counts{};
    for (char c : many) {
        ASSERT_TRUE(c >= '0' && c <= '9');
        ++counts[size_t(c - '0')];
    }
    // Expected 2000 each; the bounds are about nine standard deviations wide.
    for (int n : counts) {
        EXPECT_GT(n, 1600);
        EXPECT_LT(n, 2400);
    }
    EXPECT_NE(randomDigits(32), randomDigits(32));
}

TEST(CryptoRandom, HexTokensAreHexOfTheirLengthAndNeverRepeat) {
    EXPECT_EQ(randomHex(0), "");
    EXPECT_EQ(randomHex(-1), "");
    std::set<std::string> seen;
    std::array<int, 16> counts{};
    for (int i = 0; i < 2000; ++i) {
        const std::string t = randomHex(16);
        ASSERT_EQ(t.size(), 32u);
        for (char c : t) {
            static const char* const digits = "0123456789abcdef";
            const char* at = std::strchr(digits, c);
            ASSERT_TRUE(c && at) << t;
            ++counts[size_t(at - digits)];
        }
        EXPECT_TRUE(seen.insert(t).second) << t;
    }
    // Expected 4000 each; bounds about nine standard deviations wide.
    for (int n : counts) {
        EXPECT_GT(n, 3450);
        EXPECT_LT(n, 4550);
    }
}

}  // namespace

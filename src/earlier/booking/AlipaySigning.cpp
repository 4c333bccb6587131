#include "earlier/booking/AlipaySigning.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

namespace earlier {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int alphabetIndex(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool refusedValue(const std::string& v) { return v.find('"') != std::string::npos || v.find('&') != std::string::npos; }

}  // namespace

// ---- order string ----

std::optional<std::string> Order::description() const {
    const std::pair<const char*, const std::optional<std::string>*> fields[] = {
        {"partner", &partner},         {"seller_id", &seller},       {"out_trade_no", &tradeNO},
        {"subject", &productName},     {"body", &productDescription}, {"total_fee", &amount},
        {"notify_url", &notifyURL},    {"service", &service},        {"payment_type", &paymentType},
        {"_input_charset", &inputCharset}, {"it_b_pay", &itBPay},    {"show_url", &showUrl},
        {"sign_date", &rsaDate},       {"app_id", &appID}};
    std::string out;
    bool first = true;
    for (const auto& [key, value] : fields) {
        if (!*value) continue;
        if (refusedValue(**value)) return std::nullopt;
        if (!(first && std::strcmp(key, "partner") == 0)) out += "&";
        out += key;
        out += "=\"" + **value + "\"";
        first = false;
    }
    if (extra_)
        for (const auto& [k, v] : *extra_) {
            if (refusedValue(v) || refusedValue(k)) return std::nullopt;
            out += "&" + k + "=\"" + v + "\"";
        }
    return out;
}

// ---- signer ----

std::string RSADataSigner::formatPrivateKey(std::string_view key) {
    std::string body;
    for (char c : key)
        if (c != '\n' && c != '\r') body += c;
    std::string out = "-----BEGIN PRIVATE KEY-----\n";
    for (size_t i = 0; i < body.size(); ++i) {
        out += body[i];
        if ((i + 1) % 79 == 0 && i + 1 < body.size()) out += '\n';
    }
    out += "\n-----END PRIVATE KEY-----";
    return out;
}

std::string RSADataSigner::urlEncodedString(std::string_view text) {
    static const std::string kept =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
    std::string out;
    for (unsigned char c : text) {
        if (kept.find(char(c)) != std::string::npos) {
            out += char(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

std::optional<std::string> RSADataSigner::signString(std::string_view text) const {
    // The bytes up to the first zero byte, as the C string of the text.
    const size_t zero = text.find('\0');
    if (zero != std::string_view::npos) text = text.substr(0, zero);
    auto signature = rsaSignWithKeyText(text, formatPrivateKey(privateKey_));
    if (!signature) return std::nullopt;
    return urlEncodedString(base64StringOfData(*signature));
}

std::optional<std::string> rsaSignWithKeyText(std::string_view bytes, std::string_view pemKey) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pemKey.data(), int(pemKey.size())), BIO_free);
    if (!bio) return std::nullopt;
    // An encrypted key is tried with the empty pass phrase.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, const_cast<char*>("")), EVP_PKEY_free);
    if (!key) {
        std::cerr << "rsa_private read error : private key is NULL" << std::endl;
        return std::nullopt;
    }
    if (EVP_PKEY_base_id(key.get()) != EVP_PKEY_RSA) return std::nullopt;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> check(EVP_PKEY_CTX_new(key.get(), nullptr),
                                                                     EVP_PKEY_CTX_free);
    // The whole key check (public part, private part and their pair, as "openssl rsa -check"
    // does): a key whose primes do not make its modulus signs nothing.
    if (!check || EVP_PKEY_check(check.get()) != 1) {
        ERR_clear_error();
        return std::nullopt;
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!md) return std::nullopt;
    EVP_PKEY_CTX* pctx = nullptr;
    if (EVP_DigestSignInit(md.get(), &pctx, EVP_sha1(), nullptr, key.get()) != 1) return std::nullopt;
    if (EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) != 1) return std::nullopt;
    size_t len = 0;
    if (EVP_DigestSign(md.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1)
        return std::nullopt;
    std::string sig(len, '\0');
    if (EVP_DigestSign(md.get(), reinterpret_cast<unsigned char*>(sig.data()), &len,
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1)
        return std::nullopt;
    sig.resize(len);
    return sig;
}

int rsaSignWithKeyFile(const unsigned char* bytes, size_t length, unsigned char* signature, unsigned int* signatureLength,
                       const std::string& keyFilePath) {
    std::ifstream in(keyFilePath, std::ios::binary);
    std::stringstream text;
    if (in) text << in.rdbuf();
    auto sig = rsaSignWithKeyText(std::string_view(reinterpret_cast<const char*>(bytes), length), text.str());
    // The caller's buffer holds a 2048-bit signature at most.
    if (!sig || sig->size() > 256) return 0;
    std::memcpy(signature, sig->data(), sig->size());
    *signatureLength = static_cast<unsigned int>(sig->size());
    return 1;
}

// ---- base64 ----

std::string base64EncodingWithLineLength(std::string_view bytes, uint32_t lineLength) {
    std::string out;
    size_t line = 0;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        if (n > 1) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (n > 2) v |= uint32_t(uint8_t(bytes[i + 2]));
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += n > 1 ? kAlphabet[(v >> 6) & 63] : '=';
        out += n > 2 ? kAlphabet[v & 63] : '=';
        line += 4;
        if (lineLength > 0 && line >= lineLength) {
            out += '\n';
            line = 0;
        }
    }
    return out;
}

std::string dataWithBase64EncodedString(std::string_view text) {
    for (unsigned char c : text)
        if (c > 127) return {};
    std::string out;
    uint32_t acc = 0;
    int pending = 0;
    for (unsigned char c : text) {
        if (c == '=') {
            if (pending == 2) out += char((acc >> 4) & 0xFF);
            if (pending == 3) {
                out += char((acc >> 10) & 0xFF);
                out += char((acc >> 2) & 0xFF);
            }
            // One pending character cannot make a byte: nothing is added.
            return out;
        }
        const int idx = alphabetIndex(c);
        if (idx < 0) continue;
        acc = (acc << 6) | uint32_t(idx);
        if (++pending == 4) {
            out += char((acc >> 16) & 0xFF);
            out += char((acc >> 8) & 0xFF);
            out += char(acc & 0xFF);
            acc = 0;
            pending = 0;
        }
    }
    return out;
}

}  // namespace earlier

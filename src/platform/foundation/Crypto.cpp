#include "platform/foundation/Crypto.h"

#include <cstdint>
#include <memory>
#include <random>

#include <openssl/decoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace plat {

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

std::string digest(std::string_view bytes, const EVP_MD* md) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!md || EVP_Digest(bytes.data(), bytes.size(), out, &len, md, nullptr) != 1) return {};
    return std::string(reinterpret_cast<const char*>(out), len);
}

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// Decodes PEM (any of the usual armours) or DER into an RSA key. The decoder
// tries every structure, so PKCS#1 and PKCS#8 / SubjectPublicKeyInfo all load.
PkeyPtr decodeDer(const unsigned char* data, size_t len, int selection) {
    EVP_PKEY* pkey = nullptr;
    OSSL_DECODER_CTX* dctx =
        OSSL_DECODER_CTX_new_for_pkey(&pkey, nullptr, nullptr, "RSA", selection, nullptr, nullptr);
    if (!dctx) return nullptr;
    // An encrypted key must fail here rather than prompt on the terminal.
    OSSL_DECODER_CTX_set_passphrase(dctx, reinterpret_cast<const unsigned char*>(""), 0);
    const unsigned char* p = data;
    size_t left = len;
    const int ok = OSSL_DECODER_from_data(dctx, &p, &left);
    OSSL_DECODER_CTX_free(dctx);
    if (ok != 1) {
        EVP_PKEY_free(pkey);
        return nullptr;
    }
    return PkeyPtr(pkey);
}

PkeyPtr loadKey(std::string_view text, int selection) {
    PkeyPtr key;
    if (text.find("-----BEGIN") != std::string_view::npos) {
        key = decodeDer(reinterpret_cast<const unsigned char*>(text.data()), text.size(), selection);
    } else if (auto der = base64Decode(text); der && !der->empty()) {
        // A bare base64 body, as keys are often pasted into configuration.
        key = decodeDer(reinterpret_cast<const unsigned char*>(der->data()), der->size(), selection);
    }
    ERR_clear_error();  // failed attempts leave entries on the thread's queue
    if (key && EVP_PKEY_is_a(key.get(), "RSA") != 1) key.reset();
    return key;
}

}  // namespace

std::string hexEncode(std::string_view bytes) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        out += hex[c >> 4];
        out += hex[c & 0x0F];
    }
    return out;
}

std::string md5Hex(std::string_view bytes) { return hexEncode(digest(bytes, EVP_md5())); }

std::string sha1(std::string_view bytes) { return digest(bytes, EVP_sha1()); }

std::string sha1Hex(std::string_view bytes) { return hexEncode(sha1(bytes)); }

std::string base64Encode(std::string_view bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t v = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8) |
                           uint32_t(uint8_t(bytes[i + 2]));
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        if (rest == 2) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3 + 3);
    uint32_t acc = 0;
    int bits = 0;
    size_t symbols = 0, padding = 0;
    for (char c : text) {
        if (isSpace(c)) continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        if (padding > 0) return std::nullopt;  // data after padding
        const int v = base64Value(c);
        if (v < 0) return std::nullopt;
        ++symbols;
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    if (symbols % 4 == 1) return std::nullopt;  // no byte count leaves one symbol over
    if (padding > 2) return std::nullopt;
    if (padding > 0 && (symbols + padding) % 4 != 0) return std::nullopt;
    return out;
}

std::optional<std::string> rsaSha1SignBase64(std::string_view data, std::string_view pemPrivateKey) {
    PkeyPtr key = loadKey(pemPrivateKey, EVP_PKEY_KEYPAIR);
    if (!key) return std::nullopt;
    MdCtxPtr ctx(EVP_MD_CTX_new());
    size_t len = 0;
    std::string sig;
    bool ok = ctx && EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha1(), nullptr, key.get()) == 1 &&
              EVP_DigestSign(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(data.data()),
                             data.size()) == 1;
    if (ok) {
        sig.resize(len);
        ok = EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &len,
                            reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
        sig.resize(len);
    }
    ERR_clear_error();
    if (!ok) return std::nullopt;
    return base64Encode(sig);
}

bool rsaSha1Verify(std::string_view data, std::string_view base64Signature, std::string_view pemPublicKey) {
    const auto sig = base64Decode(base64Signature);
    if (!sig || sig->empty()) return false;
    PkeyPtr key = loadKey(pemPublicKey, EVP_PKEY_PUBLIC_KEY);
    if (!key) return false;
    MdCtxPtr ctx(EVP_MD_CTX_new());
    const bool ok = ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha1(), nullptr, key.get()) == 1 &&
                    EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig->data()), sig->size(),
                                     reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
    ERR_clear_error();
    return ok;
}

std::string randomDigits(int n) {
    std::string out;
    if (n <= 0) return out;
    out.reserve(size_t(n));
    unsigned char buf[64];
    while (int(out.size()) < n) {
        if (RAND_bytes(buf, sizeof buf) != 1) {
            // The system generator failing is next to impossible; still give digits.
            std::random_device rd;
            for (auto& b : buf) b = static_cast<unsigned char>(rd());
        }
        for (unsigned char b : buf) {
            if (b >= 250) continue;  // 250 = 25 * 10 keeps every digit equally likely
            out += static_cast<char>('0' + b % 10);
            if (int(out.size()) == n) break;
        }
    }
    return out;
}

}  // namespace plat

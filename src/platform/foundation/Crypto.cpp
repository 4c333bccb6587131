/*
 * Digests, text encodings, RSA signatures and random text, in two groups. MD5, hex, base64 and the
 * random functions work without libcrypto, while SHA-1, signing and verifying go through crypto(),
 * which opens the library once and hands out a table of its functions. When that table is null,
 * the public functions answer with an empty string, nullopt or false. Signing and verifying share
 * one path: loadKey turns the text into an RSA key, an OpenSSL context does the work, and the
 * thread's error queue is emptied before returning.
 */
#include "platform/foundation/Crypto.h"

#include <dlfcn.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <type_traits>
#include <vector>

#include <openssl/decoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>

namespace plat {

namespace {

// libcrypto, opened at the first signature or SHA-1: most runs need neither,
// and loading it costs every launch a millisecond and more.
struct Crypto {
// decltype takes the signature from OpenSSL's headers without using the function itself, so these
// fields need no link against libcrypto.
#define GUIDE_CRYPTO_FN(name) decltype(&::name) name = nullptr;
    // A function added here must also be added to the list in crypto(): a field that is not looked
    // up there stays null, and the check for missing functions does not notice it.
    GUIDE_CRYPTO_FN(EVP_Digest)
    GUIDE_CRYPTO_FN(EVP_sha1)
    GUIDE_CRYPTO_FN(EVP_MD_CTX_new)
    GUIDE_CRYPTO_FN(EVP_MD_CTX_free)
    GUIDE_CRYPTO_FN(EVP_DigestSignInit)
    GUIDE_CRYPTO_FN(EVP_DigestSign)
    GUIDE_CRYPTO_FN(EVP_DigestVerifyInit)
    GUIDE_CRYPTO_FN(EVP_DigestVerify)
    GUIDE_CRYPTO_FN(EVP_PKEY_free)
    GUIDE_CRYPTO_FN(EVP_PKEY_is_a)
    GUIDE_CRYPTO_FN(OSSL_DECODER_CTX_new_for_pkey)
    GUIDE_CRYPTO_FN(OSSL_DECODER_CTX_set_passphrase)
    GUIDE_CRYPTO_FN(OSSL_DECODER_from_data)
    GUIDE_CRYPTO_FN(OSSL_DECODER_CTX_free)
    GUIDE_CRYPTO_FN(ERR_clear_error)
#undef GUIDE_CRYPTO_FN
};

// Null when the library or one of its functions is missing (said once).
const Crypto* crypto() {
    // The lambda runs once, even when several threads arrive together, and its result is kept. A
    // failed load is therefore not tried again in this process.
    static const Crypto* lib = []() -> const Crypto* {
        void* handle = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            std::fprintf(stderr, "guideapp: OpenSSL's libcrypto does not load (%s)\n", dlerror());
            return nullptr;
        }
        auto* c = new Crypto;
        bool all = true;
        // The cast type is deduced from the field, so one lambda serves every signature. It
        // carries on after a missing name and only remembers it in all.
        auto sym = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
            all = all && fn;
        };
#define GUIDE_CRYPTO_SYM(name) sym(c->name, #name);
        GUIDE_CRYPTO_SYM(EVP_Digest)
        GUIDE_CRYPTO_SYM(EVP_sha1)
        GUIDE_CRYPTO_SYM(EVP_MD_CTX_new)
        GUIDE_CRYPTO_SYM(EVP_MD_CTX_free)
        GUIDE_CRYPTO_SYM(EVP_DigestSignInit)
        GUIDE_CRYPTO_SYM(EVP_DigestSign)
        GUIDE_CRYPTO_SYM(EVP_DigestVerifyInit)
        GUIDE_CRYPTO_SYM(EVP_DigestVerify)
        GUIDE_CRYPTO_SYM(EVP_PKEY_free)
        GUIDE_CRYPTO_SYM(EVP_PKEY_is_a)
        GUIDE_CRYPTO_SYM(OSSL_DECODER_CTX_new_for_pkey)
        GUIDE_CRYPTO_SYM(OSSL_DECODER_CTX_set_passphrase)
        GUIDE_CRYPTO_SYM(OSSL_DECODER_from_data)
        GUIDE_CRYPTO_SYM(OSSL_DECODER_CTX_free)
        GUIDE_CRYPTO_SYM(ERR_clear_error)
#undef GUIDE_CRYPTO_SYM
        if (!all) {
            std::fprintf(stderr, "guideapp: OpenSSL's libcrypto lacks a function this program uses\n");
            delete c;
            return nullptr;
        }
        // The table and the library stay for the life of the process, so the pointers can be used
        // at any time, also by the deleters below.
        return c;
    }();
    return lib;
}

// MD5 (RFC 1321), for the names of cached files and the web session text:
// asked for from the launch on, where loading libcrypto would cost more than
// the digest.
class Md5 {
public:
    // Takes input in pieces of any size and keeps the part that does not fill a block in block_.
    // With 60 bytes held and 10 new ones, 4 complete the block, which is compressed, and the other
    // 6 are kept.
    void add(const uint8_t* p, size_t n) {
        const size_t used = size_t(length_ % 64);
        length_ += n;
        if (used) {
            const size_t take = std::min(n, 64 - used);
            std::memcpy(block_ + used, p, take);
            p += take, n -= take;
            // Without this return, the copy at the end would write to the start of block_ with n
            // at 0 only by luck of the arithmetic; the block is still short, so it must wait for
            // more bytes.
            if (used + take < 64) return;
            compress(block_);
        }
        for (; n >= 64; p += 64, n -= 64) compress(p);
        std::memcpy(block_, p, n);
    }
    // Pads and closes the message. This changes state_ and length_, so one object gives one
    // digest.
    std::string finish() {
        // Taken before the padding, because add() counts the padding bytes into length_ too.
        const uint64_t bits = length_ * 8;
        static const uint8_t pad[64] = {0x80};
        const size_t used = size_t(length_ % 64);
        // At least one byte of padding brings the fill to 56, which leaves 8 bytes of the block
        // for the length. With 3 bytes held it adds 53; with 60 held it adds 60, running into a
        // second block (60 + 60 = 64 + 56).
        add(pad, used < 56 ? 56 - used : 120 - used);
        uint8_t tail[8];
        // MD5 puts the low byte first, both in this length and in the state words written below.
        for (int i = 0; i < 8; ++i) tail[i] = uint8_t(bits >> (8 * i));
        add(tail, 8);
        std::string out(16, '\0');
        for (int i = 0; i < 4; ++i)
            for (int b = 0; b < 4; ++b) out[size_t(i * 4 + b)] = char(uint8_t(state_[i] >> (8 * b)));
        return out;
    }

private:
    // The amounts in r run from 4 to 23, so neither shift reaches 32, which C++ leaves undefined.
    static uint32_t rotl(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }
    void compress(const uint8_t* p) {
        static const uint32_t k[64] = {
            0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
            0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
            0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
            0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
            0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
            0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
            0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
            0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
        static const int r[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                  5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                  4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                  6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
        uint32_t m[16];
        // Put together byte by byte, so the result does not depend on the machine's byte order and
        // p needs no alignment; add() passes pointers straight into the caller's bytes.
        for (int i = 0; i < 16; ++i)
            m[i] = uint32_t(p[4 * i]) | uint32_t(p[4 * i + 1]) << 8 | uint32_t(p[4 * i + 2]) << 16 |
                   uint32_t(p[4 * i + 3]) << 24;
        uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
        // Four rounds of 16 steps. Each round has its own mixing function f and its own order g of
        // the message words: step 17, for instance, takes word (5 * 17 + 1) % 16 = 6.
        for (int i = 0; i < 64; ++i) {
            uint32_t f;
            int g;
            if (i < 16) f = (b & c) | (~b & d), g = i;
            else if (i < 32) f = (d & b) | (~d & c), g = (5 * i + 1) % 16;
            else if (i < 48) f = b ^ c ^ d, g = (3 * i + 5) % 16;
            else f = c ^ (b | ~d), g = (7 * i) % 16;
            const uint32_t next = b + rotl(a + f + k[i] + m[g], r[i]);
            a = d, d = c, c = b, b = next;
        }
        // Added to the state from before the block rather than replacing it, which chains each
        // block to those before it.
        state_[0] += a, state_[1] += b, state_[2] += c, state_[3] += d;
    }

    uint32_t state_[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    // Bytes taken so far; the remainder by 64 is also how many bytes of block_ are in use.
    uint64_t length_ = 0;
    uint8_t block_[64] = {};
};

// A key exists only after crypto() gave a table, so the pointer is not null here. unique_ptr does
// not call the deleter for a null key.
struct PkeyFree {
    void operator()(EVP_PKEY* p) const { crypto()->EVP_PKEY_free(p); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* p) const { crypto()->EVP_MD_CTX_free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// An empty string means failure, as a real digest has 20 bytes; sha1Hex then gives an empty string
// as well.
std::string sha1Digest(std::string_view bytes) {
    const Crypto* c = crypto();
    if (!c) return {};
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    const EVP_MD* md = c->EVP_sha1();
    if (!md || c->EVP_Digest(bytes.data(), bytes.size(), out, &len, md, nullptr) != 1) return {};
    return std::string(reinterpret_cast<const char*>(out), len);
}

// The 6-bit value of a base64 symbol, or -1. Padding and blanks also give -1, so base64Decode
// deals with them before calling this.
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
PkeyPtr decodeDer(const Crypto& c, const unsigned char* data, size_t len, int selection) {
    EVP_PKEY* pkey = nullptr;
    OSSL_DECODER_CTX* dctx =
        c.OSSL_DECODER_CTX_new_for_pkey(&pkey, nullptr, nullptr, "RSA", selection, nullptr, nullptr);
    if (!dctx) return nullptr;
    // An encrypted key must fail here rather than prompt on the terminal.
    c.OSSL_DECODER_CTX_set_passphrase(dctx, reinterpret_cast<const unsigned char*>(""), 0);
    // The decoder moves both the pointer and the count as it reads, so it gets copies.
    const unsigned char* p = data;
    size_t left = len;
    const int ok = c.OSSL_DECODER_from_data(dctx, &p, &left);
    c.OSSL_DECODER_CTX_free(dctx);
    if (ok != 1) {
        // pkey may still be null after a failure; EVP_PKEY_free accepts that.
        c.EVP_PKEY_free(pkey);
        return nullptr;
    }
    return PkeyPtr(pkey);
}

// The armour marker picks the route: text with it goes to the decoder as it is, anything else must
// be base64 and is decoded to DER first. The selection says whether a key pair or a public key is
// wanted. Null when nothing loads.
PkeyPtr loadKey(const Crypto& c, std::string_view text, int selection) {
    PkeyPtr key;
    if (text.find("-----BEGIN") != std::string_view::npos) {
        key = decodeDer(c, reinterpret_cast<const unsigned char*>(text.data()), text.size(), selection);
    } else if (auto der = base64Decode(text); der && !der->empty()) {
        // A bare base64 body, as keys are often pasted into configuration.
        key = decodeDer(c, reinterpret_cast<const unsigned char*>(der->data()), der->size(), selection);
    }
    c.ERR_clear_error();  // failed attempts leave entries on the thread's queue
    // The callers rely on this check and do not look at the key's type again.
    if (key && c.EVP_PKEY_is_a(key.get(), "RSA") != 1) key.reset();
    return key;
}

}  // namespace

std::string hexEncode(std::string_view bytes) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        // char may be signed; without the cast a byte above 0x7F would give a negative index.
        const auto c = static_cast<unsigned char>(ch);
        out += hex[c >> 4];
        out += hex[c & 0x0F];
    }
    return out;
}

std::string md5Hex(std::string_view bytes) {
    Md5 md5;
    md5.add(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return hexEncode(md5.finish());
}

std::string sha1(std::string_view bytes) { return sha1Digest(bytes); }

std::string sha1Hex(std::string_view bytes) { return hexEncode(sha1(bytes)); }

std::string base64Encode(std::string_view bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four symbols for each group of three bytes begun: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes make 24 bits, cut into four groups of 6 from the top: "Man" becomes "TWFu".
        const uint32_t v = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8) |
                           uint32_t(uint8_t(bytes[i + 2]));
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    const size_t rest = bytes.size() - i;
    // One byte left gives two symbols and "==", two bytes give three symbols and "=": "M" becomes
    // "TQ==", "Ma" becomes "TWE=".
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

// acc gathers 6 bits for each symbol and gives up a byte whenever 8 are waiting. For "TQ==", T is
// 19 and Q is 16, so acc is 19 * 64 + 16 = 1232 with 12 bits; shifted right by 4 that is 77, "M".
// The 4 bits left over are dropped without being checked.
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
        // Old bits run off the top of acc harmlessly, since at most 12 are waiting at a time.
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    if (symbols % 4 == 1) return std::nullopt;  // no byte count leaves one symbol over
    if (padding > 2) return std::nullopt;
    // Padding may be left out, but where present it must complete a group of four: "TQ" and "TQ=="
    // pass, "TQ=" does not.
    if (padding > 0 && (symbols + padding) % 4 != 0) return std::nullopt;
    return out;
}

std::optional<std::string> rsaSha1SignBase64(std::string_view data, std::string_view pemPrivateKey) {
    const Crypto* c = crypto();
    if (!c) return std::nullopt;
    PkeyPtr key = loadKey(*c, pemPrivateKey, EVP_PKEY_KEYPAIR);
    if (!key) return std::nullopt;
    MdCtxPtr ctx(c->EVP_MD_CTX_new());
    size_t len = 0;
    std::string sig;
    // The first EVP_DigestSign call has no output buffer and only reports the room the signature
    // needs; the second one writes it. The && chain stops at the first failure, a null context
    // included.
    bool ok = ctx && c->EVP_DigestSignInit(ctx.get(), nullptr, c->EVP_sha1(), nullptr, key.get()) == 1 &&
              c->EVP_DigestSign(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(data.data()),
                                data.size()) == 1;
    if (ok) {
        sig.resize(len);
        ok = c->EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &len,
                               reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
        // The second call sets len to the size really written, which may be smaller than the room
        // asked for.
        sig.resize(len);
    }
    c->ERR_clear_error();
    if (!ok) return std::nullopt;
    return base64Encode(sig);
}

bool rsaSha1Verify(std::string_view data, std::string_view base64Signature, std::string_view pemPublicKey) {
    const auto sig = base64Decode(base64Signature);
    // Checked first, so a malformed signature is turned down without opening libcrypto or decoding
    // the key.
    if (!sig || sig->empty()) return false;
    const Crypto* c = crypto();
    if (!c) return false;
    PkeyPtr key = loadKey(*c, pemPublicKey, EVP_PKEY_PUBLIC_KEY);
    if (!key) return false;
    MdCtxPtr ctx(c->EVP_MD_CTX_new());
    const bool ok = ctx && c->EVP_DigestVerifyInit(ctx.get(), nullptr, c->EVP_sha1(), nullptr, key.get()) == 1 &&
                    c->EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig->data()), sig->size(),
                                        reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
    // A failed verification leaves entries on the thread's queue, which a later OpenSSL call there
    // could take for its own.
    c->ERR_clear_error();
    return ok;
}

namespace {
void systemRandom(unsigned char* buf, size_t size) {
    size_t got = 0;
    // getrandom may return fewer bytes than asked for, or be interrupted by a signal, so it is
    // called until the buffer is full. Any other failure ends the loop and leaves the rest to the
    // code below.
    while (got < size) {
        const ssize_t n = getrandom(buf + got, size - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    if (got < size) {
        // The system generator failing is next to impossible; still give bytes.
        std::random_device rd;
        for (size_t i = got; i < size; ++i) buf[i] = static_cast<unsigned char>(rd());
    }
}
}  // namespace

std::string randomHex(int bytes) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    // Must come before the cast to size_t, which would turn a negative count into a huge one.
    if (bytes <= 0) return out;
    std::vector<unsigned char> buf(static_cast<size_t>(bytes));
    systemRandom(buf.data(), buf.size());
    out.reserve(buf.size() * 2);
    for (unsigned char b : buf) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

// Draws 64 bytes at a time and turns each accepted byte into one digit. Rejected bytes are made up
// for by further rounds, so the result has exactly n digits. Taking all 256 values would give 0 to
// 5 26 chances each, but 6 to 9 only 25.
std::string randomDigits(int n) {
    std::string out;
    if (n <= 0) return out;
    out.reserve(size_t(n));
    unsigned char buf[64];
    while (int(out.size()) < n) {
        systemRandom(buf, sizeof buf);
        for (unsigned char b : buf) {
            if (b >= 250) continue;  // 250 = 25 * 10 keeps every digit equally likely
            out += static_cast<char>('0' + b % 10);
            if (int(out.size()) == n) break;
        }
    }
    return out;
}

}  // namespace plat

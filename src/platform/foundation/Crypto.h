#pragma once
// Hashes, base64, RSA-SHA1 signatures and random digits. SHA-1 and the
// signatures are OpenSSL's libcrypto's, opened at their first use; MD5 and
// base64 are done here, the random digits come from the system's generator.
// Byte strings are std::string.

#include <optional>
#include <string>
#include <string_view>

namespace plat {

// 32 lower-case hex digits of the MD5 of the bytes.
std::string md5Hex(std::string_view bytes);
// The 20 raw bytes of the SHA-1 of the bytes, and the same as 40 hex digits.
std::string sha1(std::string_view bytes);
std::string sha1Hex(std::string_view bytes);
// Lower-case hex of arbitrary bytes.
std::string hexEncode(std::string_view bytes);

// Standard alphabet with padding, on one line.
std::string base64Encode(std::string_view bytes);
// Accepts missing padding and whitespace (line breaks of PEM bodies);
// nullopt for any other character, misplaced padding or an impossible length.
std::optional<std::string> base64Decode(std::string_view text);

// RSA PKCS#1 v1.5 signature over SHA-1, base64-encoded. The private key is PEM
// text, PKCS#1 ("RSA PRIVATE KEY") or PKCS#8 ("PRIVATE KEY"), or the bare
// base64 body without the armour lines. nullopt for a key that does not load
// or is not RSA.
std::optional<std::string> rsaSha1SignBase64(std::string_view data, std::string_view pemPrivateKey);
// The public key is PEM ("PUBLIC KEY" or "RSA PUBLIC KEY") or its bare base64
// body. False for a bad key, a bad signature or a signature of other data.
bool rsaSha1Verify(std::string_view data, std::string_view base64Signature, std::string_view pemPublicKey);

// n decimal digits, each drawn separately and uniformly from the system's
// cryptographic generator. "" for n <= 0.
std::string randomDigits(int n);
// 2 * bytes lowercase hex digits from the same generator: a token or id that
// stands for a right (a sign-in, a file named to its readers) must not be guessable.
std::string randomHex(int bytes);

}  // namespace plat

#pragma once
// The Alipay order string and the signer that signs it with the merchant's
// RSA key (SHA-1, PKCS #1 v1.5, Base64, URL escaping), and Base64 for bytes.
// The payment road does not use them: the server signs its own order strings.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace earlier {

// The order information string of the Alipay client: key="value" pairs joined
// by "&", in a fixed order, each only when set.
class Order {
public:
    std::optional<std::string> partner, seller, tradeNO, productName, productDescription, amount, notifyURL,
        service, paymentType, inputCharset, itBPay, showUrl, rsaDate, appID;
    // Further pairs after the fixed ones; the record never creates any.
    const std::optional<std::vector<std::pair<std::string, std::string>>>& extraParams() const { return extra_; }

    // None when a value holds a double quote or "&": such a value would end its
    // pair early and add pairs of its own to the string that gets signed.
    std::optional<std::string> description() const;

private:
    std::optional<std::vector<std::pair<std::string, std::string>>> extra_;
};

class DataSigner {
public:
    virtual ~DataSigner() = default;
    virtual std::string algorithmName() const = 0;
    virtual std::optional<std::string> signString(std::string_view text) const = 0;
};

// Signs with the private key given as the Base64 body of a PKCS #8 key (line
// breaks in it do not matter). The key stays in memory: nothing is written.
class RSADataSigner : public DataSigner {
public:
    explicit RSADataSigner(std::string privateKey) : privateKey_(std::move(privateKey)) {}
    std::string algorithmName() const override { return "RSA"; }
    // The URL-escaped Base64 signature, or none when the key does not sign.
    std::optional<std::string> signString(std::string_view text) const override;
    // The key as a PEM block, 79 characters a line.
    static std::string formatPrivateKey(std::string_view key);
    static std::string urlEncodedString(std::string_view text);

private:
    std::string privateKey_;
};

// RSA-SHA1 (PKCS #1 v1.5) of the bytes with a PEM private key held in memory;
// the key must pass the RSA key check. The signature bytes, or none.
std::optional<std::string> rsaSignWithKeyText(std::string_view bytes, std::string_view pemKey);
// The same with the key read from a PEM file; an unreadable key is logged.
int rsaSignWithKeyFile(const unsigned char* bytes, size_t length, unsigned char* signature, unsigned int* signatureLength,
                       const std::string& keyFilePath);

// Standard Base64 (RFC 4648, "=" padding); a line break after each group that
// brings a line to lineLength characters or more (none for 0).
std::string base64EncodingWithLineLength(std::string_view bytes, uint32_t lineLength);
inline std::string base64Encoding(std::string_view bytes) { return base64EncodingWithLineLength(bytes, 0); }
inline std::string base64StringOfData(std::string_view bytes) { return base64Encoding(bytes); }
// Skips characters outside the alphabet; the first "=" ends the decoding; a
// text that is not ASCII gives nothing.
std::string dataWithBase64EncodedString(std::string_view text);

}  // namespace earlier

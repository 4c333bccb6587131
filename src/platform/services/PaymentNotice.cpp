/*
 * Sends the outcome of a payment as a form POST, but only after the address passes a plain text
 * comparison against a fixed scheme and three host spellings.
 */
#include "platform/services/PaymentNotice.h"

#include "platform/http/HttpClient.h"

namespace plat {

bool isLoopbackHttpAddress(const std::string& address) {
    const std::string scheme = "http://";
    if (address.compare(0, scheme.size(), scheme) != 0) return false;
    const std::string rest = address.substr(scheme.size());
    for (const char* host : {"127.0.0.1", "localhost", "[::1]"}) {
        const std::string h = host;
        if (rest.compare(0, h.size(), h) != 0) continue;
        // The host must end there: "127.0.0.1.example.com" is not this machine.
        if (rest.size() == h.size() || rest[h.size()] == ':' || rest[h.size()] == '/' || rest[h.size()] == '?')
            return true;
    }
    return false;
}

bool sendPaymentNotice(const std::string& address, const std::string& handoff, PaymentAnswer answer) {
    if (!isLoopbackHttpAddress(address)) return false;
    const char* word = answer == PaymentAnswer::Confirm ? "confirm" : answer == PaymentAnswer::Fail ? "fail" : "cancel";
    std::vector<std::pair<std::string, std::string>> fields;
    if (!handoff.empty()) fields.emplace_back("handoff", handoff);
    fields.emplace_back("answer", word);
    HttpRequest request;
    request.method = "POST";
    request.url = address;
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = formUrlEncode(fields);
    request.timeoutSeconds = 10;
    // The empty callback drops failures as well, so true means only that the request was handed
    // over, not that it arrived.
    HttpClient::send(std::move(request), [](HttpResponse) {});
    return true;
}

}  // namespace plat

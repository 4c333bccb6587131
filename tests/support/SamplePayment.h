#pragma once
// What the person answers on a payment service's page, told to the sample
// server as the service tells the merchant: a hand-off is paid only once it
// is confirmed there.

#include <string>

#include "support/Waits.h"
#include "platform/foundation/Value.h"
#include "platform/http/HttpClient.h"

namespace testsupport {

// The hand-off of a prepare answer: WeChat's prepaid order, or the one named
// in Alipay's notify address.
inline std::string handoffOf(const plat::Value& prepareAnswer) {
    const plat::Value& body = prepareAnswer["respBody"];
    if (!body["prepay_id"].stringValue().empty()) return body["prepay_id"].stringValue();
    const std::string pay = body["payStr"].stringValue();
    const std::string mark = "?handoff=";
    const size_t at = pay.find(mark);
    if (at == std::string::npos) return {};
    const size_t start = at + mark.size();
    return pay.substr(start, pay.find('"', start) - start);
}

// "confirm", "fail" or "cancel" for that hand-off; true when the server took it.
inline bool answerOnServicePage(const std::string& hostPort, const std::string& handoff,
                                const std::string& answer = "confirm") {
    plat::HttpRequest req;
    req.method = "POST";
    req.url = "http://" + hostPort + "/pay/notify";
    req.timeoutSeconds = testsupport::kServerWait;
    req.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    req.body = plat::formUrlEncode({{"handoff", handoff}, {"answer", answer}});
    const auto answerBody = plat::Value::parse(plat::HttpClient::sendSync(req).body).value_or(plat::Value());
    return answerBody["errCode"].stringValue() == "0000";
}

}  // namespace testsupport

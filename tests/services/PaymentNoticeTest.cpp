// A payment stand-in tells only a sample world on this machine what the
// person answered on its page.

#include <gtest/gtest.h>

#include "platform/services/PaymentNotice.h"

namespace {

TEST(PaymentNotice, GoesOnlyToALoopbackHttpAddress) {
    const struct {
        const char* address;
        bool loopback;
    } cases[] = {
        {"http://127.0.0.1:8095/pay/notify", true},
        {"http://127.0.0.1/pay/notify?handoff=a", true},
        {"http://localhost:9/pay/notify", true},
        {"http://[::1]:9/pay/notify", true},
        {"http://127.0.0.1.example.com/pay/notify", false},
        {"http://localhost.example.com/", false},
        {"https://api.weixin.qq.com/pay/notify", false},
        {"https://127.0.0.1/pay/notify", false},
        {"http://example.com/?127.0.0.1", false},
        {"/pay/notify", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plat::isLoopbackHttpAddress(c.address), c.loopback) << c.address;
        // Sending is tried only for the refused rows, so the test needs no listener.
        if (!c.loopback) EXPECT_FALSE(plat::sendPaymentNotice(c.address, "h", plat::PaymentAnswer::Confirm)) << c.address;
    }
}

}  // namespace

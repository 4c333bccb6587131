#pragma once
// A request sent through the main run loop, turned until its completion ran.

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "support/Waits.h"
#include "platform/foundation/RunLoop.h"
#include "platform/http/HttpClient.h"

namespace testsupport {

inline plat::HttpResponse roundTrip(plat::HttpRequest req) {
    std::optional<plat::HttpResponse> got;
    plat::HttpClient::send(std::move(req), [&](plat::HttpResponse r) { got = std::move(r); });
    EXPECT_TRUE(plat::RunLoop::main().runUntil([&] { return got.has_value(); }, testsupport::kServerWait));
    return got.value_or(plat::HttpResponse{});
}

}  // namespace testsupport

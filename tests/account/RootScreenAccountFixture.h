#pragma once
// Account screens reached from the root screen, and the server's answers in
// the common envelope.

#include "shell/RootScreenFixture.h"

namespace accounttest {

class RootScreenAccountFixture : public shelltest::RootScreenFixture {
protected:
    static plat::Value ok(plat::Value body = {}) {
        plat::Value v = plat::Value::object({{"errCode", "0000"}, {"msg", ""}});
        if (!body.isNull()) v.set("respBody", body);
        return v;
    }
    static plat::Value fail(const char* code, const char* msg) {
        return plat::Value::object({{"errCode", code}, {"msg", msg}});
    }
};

}  // namespace accounttest

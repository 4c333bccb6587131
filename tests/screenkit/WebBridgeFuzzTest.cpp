// A short seeded fuzz of the bridge's address reading: mutated "objc://"
// addresses with broken escapes, bytes that are not UTF-8 and deep JSON in
// the argument. Nothing may crash, and what is read is valid UTF-8.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "screenkit/WebBridge.h"

namespace {

const std::vector<std::string>& addresses() {
    static const std::vector<std::string> a = {
        "objc://getSession?/?",
        "objc://sendDataFromClient?/?%7B%22id%22%3A%2212%22%2C%22name%22%3A%22%E4%BA%AC%E9%83%BD%22%7D",
        "objc://showToast?/?%E7%99%BB%E5%BD%95%E6%88%90%E5%8A%9F",
        "objc://loadCompleted?/?http://127.0.0.1:8080/page?/?x",
        "objctwo://http://example.test/a?b=c",
        "http://127.0.0.1:8080/mall/index.html?a=1",
        "tel:10086",
    };
    return a;
}

const std::vector<std::string>& fragments() {
    static const std::vector<std::string> p = {
        "?/?", "://", "%", "%2", "%zz", "%00", "%FF", "%C0%80", "%ED%A0%80", "%E4%BA", "\xff", "\xe4\xb8",
        "objc", ":", "/", "?", "#", "+", " ", std::string(1, '\0'), "%5B", std::string(300, '['),
        "%7B%22a%22%3A", std::string(2000, 'a'),
    };
    return p;
}

std::string mutate(std::string s, std::mt19937& rng) {
    auto pick = [&](size_t n) { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(rng) : 0; };
    for (int steps = 1 + int(pick(4)); steps > 0; --steps) {
        switch (pick(5)) {
            case 0:
                if (!s.empty()) s[pick(s.size())] = char(pick(256));
                break;
            case 1: s.resize(pick(s.size() + 1)); break;
            case 2: s.insert(pick(s.size() + 1), fragments()[pick(fragments().size())]); break;
            case 3: s.erase(pick(s.size() + 1), pick(6)); break;
            case 4: {
                // A JSON argument nested far too deep, percent-encoded or not.
                size_t depth = 400 + pick(400);
                std::string open = pick(2) ? "%5B" : "[";
                std::string arg;
                for (size_t i = 0; i < depth; ++i) arg += open;
                s += "?/?" + arg;
                break;
            }
        }
    }
    return s;
}

}  // namespace

TEST(WebBridgeFuzzTest, MutatedAddressesNeverCrashAndReadAsUtf8) {
    std::mt19937 rng(1213);
    int calls = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string address = mutate(addresses()[size_t(i) % addresses().size()], rng);
        if (auto decoded = WebBridge::decodeAddress(address)) EXPECT_TRUE(plat::isValidUtf8(*decoded)) << i;
        for (bool rejoin : {true, false}) {
            auto call = WebBridge::parse(address, rejoin);
            if (!call.hasCommand) continue;
            ++calls;
            EXPECT_TRUE(plat::isValidUtf8(call.command)) << i;
            EXPECT_TRUE(plat::isValidUtf8(call.argument)) << i;
            // What a screen does with an argument: read it as a JSON object.
            auto object = YTPageScreenViewController::jsonObject(call.argument);
            EXPECT_TRUE(object.isNull() || object.isObject()) << i;
        }
    }
    EXPECT_GT(calls, 100);
}

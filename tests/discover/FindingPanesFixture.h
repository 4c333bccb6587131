#pragma once
// The shell fixture with helpers for the finding panes: featured lines and
// cities as the server sends them, answers in the envelope, and server
// answers that can be held back until the test lets them go.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "screenkit/Toast.h"
#include "shell/ShellFixture.h"

namespace findingtest {

// Server answers that wait until released; the test knows how many wait.
class Gate {
public:
    void wait() {
        std::unique_lock<std::mutex> lock(mu_);
        ++waiting_;
        cv_.wait(lock, [this] { return open_; });
        --waiting_;
    }
    void open() {
        std::lock_guard<std::mutex> lock(mu_);
        open_ = true;
        cv_.notify_all();
    }
    int waiting() {
        std::lock_guard<std::mutex> lock(mu_);
        return waiting_;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    bool open_ = false;
    int waiting_ = 0;
};

class FindingPanesFixture : public shelltest::ShellFixture {
protected:
    void TearDown() override {
        gate->open();
        ShellFixture::TearDown();
    }

    static plat::Value ok(plat::Value body) {
        return plat::Value::object({{"errCode", "0000"}, {"msg", ""}, {"respBody", std::move(body)}});
    }
    static plat::Value failed(const std::string& msg) {
        return plat::Value::object({{"errCode", "0001"}, {"msg", msg}});
    }
    // A featured line whose id tells which answer and page it came from.
    static plat::Value line(const std::string& id) {
        return plat::Value::object({{"id", id},
                                    {"userID", "g1"},
                                    {"userName", "导游"},
                                    {"name", "线路" + id},
                                    {"content", "简介"},
                                    {"day", "3天"},
                                    {"hotNum", "12"},
                                    {"countryID", "7"},
                                    {"conntry", "泰国"},
                                    {"city", "清迈"},
                                    {"tigs", "美食,徒步"},
                                    {"price", "{\"price\":[1280,2000]}"}});
    }
    static plat::Value lines(const std::string& tag, int page, int n) {
        plat::Value rows = plat::Value::array();
        for (int i = 0; i < n; ++i) rows.push(line(tag + "-" + std::to_string(page) + "-" + std::to_string(i)));
        return rows;
    }
    static plat::Value city(const std::string& id, const std::string& hot) {
        return plat::Value::object({{"area_id", id},
                                    {"area_name", "城市" + id},
                                    {"country", "日本"},
                                    {"hotNum", "99"},
                                    {"area_hot", hot},
                                    {"area_img", ""}});
    }

    // Runs the loop until every request but the held ones has been answered
    // and handled.
    void settle(int held = 0) {
        auto& loop = plat::RunLoop::main();
        loop.runUntil([&] { return loop.workInFlight() <= held && gate->waiting() >= held; }, 20);
        while (loop.runOnce() > 0) {
        }
        advance(0);
    }
    // Lets the held answers go and waits for everything.
    void release() {
        gate->open();
        idle();
    }
    // The server is down: connections are refused.
    static void serverDown() {
        plat::Bundle::main().set("baseUrl", "127.0.0.1:" + std::to_string(testsupport::TestServer::unusedPort()));
    }
    // The toasts under v once they have faded in.
    std::vector<std::string> toastsIn(const plat::ViewPtr& v) {
        advance(0.5);
        return toast::visibleTexts(v);
    }

    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
};

}  // namespace findingtest

#pragma once
// A proxy in front of the sample world's messaging relay, as a slow network
// or a slow relay looks to the program: every call goes on to the relay at
// once, and the answers of the calls to a held path wait until released. It
// notes which account each session token was handed to, so a test can say
// on whose sign-in a call was made.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/http/HttpClient.h"
#include "support/TestServer.h"

namespace testsupport {

// One call taken as it came, sent on to the relay at `relay`; its answer as
// the relay gave it (a connection that failed is dropped the same way).
inline plat::HttpResponse sendOnToRelay(const std::string& relay, const RecordedRequest& r) {
    plat::HttpRequest out;
    out.method = r.method;
    out.url = relay + r.path + (r.query.empty() ? "" : "?" + r.query);
    for (const char* name : {"Content-Type", "Authorization"})
        if (!r.header(name).empty()) out.headers.emplace_back(name, r.header(name));
    out.body = r.body;
    out.timeoutSeconds = 60;
    return plat::HttpClient::sendSync(out);
}
inline Scripted relayAnswer(const plat::HttpResponse& in) {
    Scripted answer;
    if (in.transportError) {
        answer.dropConnection = true;
        return answer;
    }
    answer.status = in.status;
    answer.body = in.body;
    return answer;
}

class RelayProxy {
public:
    explicit RelayProxy(std::string relay) : relay_(std::move(relay)) {
        for (const char* path : {"/im/login", "/im/logout", "/im/poll", "/im/send", "/im/upload", "/im/read"})
            server_.scriptHandler(path, [this](const RecordedRequest& r) { return pass(r); });
        // An attachment's file goes on only while files pass; else "not found".
        server_.setDefaultHandler([this](const RecordedRequest& r) {
            if (r.path.rfind("/im/file/", 0) == 0 && passFiles_) return pass(r);
            Scripted none;
            none.status = 404;
            none.contentType.clear();
            return none;
        });
    }
    ~RelayProxy() { release(); }
    RelayProxy(const RelayProxy&) = delete;
    RelayProxy& operator=(const RelayProxy&) = delete;

    std::string base() const { return server_.baseUrl(); }
    // The calls to this path reach the relay; their answers wait for release().
    void hold(const std::string& path) {
        std::lock_guard<std::mutex> lock(mu_);
        held_.insert(path);
    }
    void release() {
        std::lock_guard<std::mutex> lock(mu_);
        held_.clear();
        cv_.notify_all();
    }
    // The calls that reached the relay and are held there now.
    int waiting() const {
        std::lock_guard<std::mutex> lock(mu_);
        return waiting_;
    }
    std::vector<RecordedRequest> requestsTo(const std::string& path) const { return server_.requestsTo(path); }
    // Whether the attachments' downloads ("/im/file/...") reach the relay; off at first.
    void passFiles(bool on) { passFiles_ = on; }
    // The account the call's session was handed to ("" for none or unknown).
    std::string accountOf(const RecordedRequest& r) const {
        std::string auth = r.header("Authorization");
        const std::string bearer = "Bearer ";
        if (auth.rfind(bearer, 0) != 0) return {};
        std::lock_guard<std::mutex> lock(mu_);
        auto it = accounts_.find(auth.substr(bearer.size()));
        return it == accounts_.end() ? std::string() : it->second;
    }

private:
    Scripted pass(const RecordedRequest& r) {
        const plat::HttpResponse in = sendOnToRelay(relay_, r);
        if (r.path == "/im/login") {
            const plat::Value a = plat::Value::parse(in.body).value_or(plat::Value());
            std::lock_guard<std::mutex> lock(mu_);
            if (a["ok"].boolValue()) accounts_[a["token"].stringValue()] = a["account"].stringValue();
        }
        {
            std::unique_lock<std::mutex> lock(mu_);
            if (held_.count(r.path)) {
                ++waiting_;
                // Bounded only so a test that forgets to release cannot hang the run.
                cv_.wait_for(lock, std::chrono::minutes(10), [&] { return held_.count(r.path) == 0; });
                --waiting_;
            }
        }
        return relayAnswer(in);
    }

    std::string relay_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::set<std::string> held_;
    std::map<std::string, std::string> accounts_;  // token -> account
    int waiting_ = 0;
    std::atomic<bool> passFiles_{false};
    // Last: stopped (its calls ended) before what they use goes.
    TestServer server_;
};

}  // namespace testsupport

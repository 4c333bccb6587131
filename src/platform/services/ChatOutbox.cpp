#include "platform/services/ChatOutbox.h"

#include <algorithm>
#include <climits>

#include "platform/services/ChatClient.h"

namespace plat {

ChatOutbox::Answer ChatOutbox::judge(const HttpResponse& res) {
    Answer a;
    if (res.transportError) {
        a.code = res.timedOut ? chaterror::ServerTimeout : chaterror::ServerNotReachable;
        a.description = res.timedOut ? "the messaging service did not answer in time"
                                     : "cannot reach the messaging service";
        a.closedEarly = !res.timedOut;
        return a;
    }
    auto parsed = Value::parse(res.body);
    if (!parsed || !parsed->isObject() || !(*parsed)["ok"].isBool()) {
        // A server stopping (503) or a proxy's page: no word of the service's.
        a.code = chaterror::ServerNotReachable;
        a.description = "the messaging service gave no answer it can read";
        return a;
    }
    a.body = std::move(*parsed);
    if (a.body["ok"].boolValue()) {
        a.outcome = Outcome::Taken;
        return a;
    }
    a.outcome = Outcome::Refused;
    const int code = static_cast<int>(std::clamp<int64_t>(a.body["code"].intValue(), INT_MIN, INT_MAX));
    a.code = code ? code : chaterror::SendFailed;
    a.description = a.body["description"].stringValue();
    return a;
}

double ChatOutbox::pauseAfter(int tries, bool closedEarly) {
    // A connection the server closed as idle while the request went out: a
    // new one at once. Otherwise the service is away: asked again ever less
    // often, so a long stall costs a few requests, not hundreds.
    if (closedEarly) return 0;
    static constexpr double kPauses[] = {2, 4, 8, 15, 30};
    const int i = std::clamp(tries - 1, 0, int(std::size(kPauses)) - 1);
    return kPauses[i];
}

ChatOutbox::~ChatOutbox() {
    if (pause_) pause_->invalidate();
}

void ChatOutbox::add(std::string id, Attempt attempt, Ended ended) {
    items_.push_back({std::move(id), std::move(attempt), std::move(ended)});
    if (!busy_) next();
}

bool ChatOutbox::has(const std::string& id) const {
    return std::any_of(items_.begin(), items_.end(), [&](const Item& i) { return i.id == id; });
}

void ChatOutbox::kick() {
    if (!pausing_) return;
    if (pause_) pause_->invalidate();
    pause_.reset();
    pausing_ = false;
    std::weak_ptr<bool> alive = alive_;
    const uint64_t generation = generation_;
    RunLoop::main().post([this, alive, generation] {
        if (!alive.expired() && generation == generation_) tryFront();
    });
}

void ChatOutbox::clear() {
    ++generation_;
    items_.clear();
    busy_ = pausing_ = false;
    if (pause_) pause_->invalidate();
    pause_.reset();
}

void ChatOutbox::next() {
    busy_ = !items_.empty();
    if (!busy_) return;
    std::weak_ptr<bool> alive = alive_;
    const uint64_t generation = generation_;
    // Never inline: an item that ends at once still answers on the run loop.
    RunLoop::main().post([this, alive, generation] {
        if (!alive.expired() && generation == generation_) tryFront();
    });
}

void ChatOutbox::tryFront() {
    if (items_.empty() || pausing_) return;
    Item& item = items_.front();
    ++item.tries;
    std::weak_ptr<bool> alive = alive_;
    const uint64_t generation = generation_;
    auto once = std::make_shared<bool>(false);
    item.attempt([this, alive, generation, once](Answer a) {
        if (alive.expired() || *once) return;
        *once = true;
        answered(generation, std::move(a));
    });
}

void ChatOutbox::answered(uint64_t generation, Answer a) {
    if (generation != generation_ || items_.empty()) return;
    Item& item = items_.front();
    if (a.outcome == Outcome::Lost && item.tries < kTries) {
        // At once only for the first of closings in a row: a service that
        // refuses every connection is not asked in a loop.
        const double pause = pauseAfter(item.tries, a.closedEarly && !item.closedBefore);
        item.closedBefore = a.closedEarly;
        pausing_ = true;
        std::weak_ptr<bool> alive = alive_;
        auto again = [this, alive, generation] {
            if (alive.expired() || generation != generation_ || !pausing_) return;
            pausing_ = false;
            pause_.reset();
            tryFront();
        };
        if (pause <= 0) {
            pause_.reset();
            RunLoop::main().post(again);
        } else {
            pause_ = RunLoop::main().after(pause, again);
        }
        return;
    }
    Item done = std::move(items_.front());
    items_.pop_front();
    if (done.ended) done.ended(a);
    // The item's end may have cleared the outbox or added to it.
    if (generation == generation_) next();
}

}  // namespace plat

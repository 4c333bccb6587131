#pragma once
// What waits for the messaging service: the messages being sent and the read
// receipts being told, one at a time, in the order they were asked, so a
// conversation reaches the other side and the history as its sender said it.
//
// - A try that gets no answer (timed out, the connection closed under it,
//   the service away or answering what cannot be read) is tried again under
//   the same id: a connection closed before any answer at once, else after a
//   pause on the run loop's clock, growing to half a minute. Nothing behind
//   it goes first. A message or receipt carries its own id, so the service
//   takes a repeat once: a message it had is answered "taken".
// - The service's answer ends the item: ok or "taken" is delivered, a
//   refusal fails a message; what a refused receipt keeps is the client's.
// - After kTries tries with no answer the item ends failed ("the tries ran
//   out") and the next one goes.
// - Anything else the service answers (a poll) means it is back: an item
//   waiting out its pause is tried at once.
// What proves a message delivered besides its own answer (a read receipt of
// it) is the client's to note: a send whose message is proven delivered ends
// delivered, whatever its tries said.

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/http/HttpClient.h"

namespace plat {

class ChatOutbox {
public:
    // How one try ended.
    enum class Outcome {
        Taken,    // the service has it (now, or from an earlier try: "taken")
        Refused,  // the service said no
        Lost,     // no answer to go by: tried again
    };
    struct Answer {
        Outcome outcome = Outcome::Lost;
        Value body;                      // the service's answer, an object (null when lost)
        int code = 0;                    // of a refusal or a loss, the messaging client's
        std::string description;
        bool closedEarly = false;        // the connection closed before any answer
    };
    // What the service's answer to a call says.
    static Answer judge(const HttpResponse& res);

    static constexpr int kTries = 10;
    // The pause after the try numbered `tries` (1 for the first) got no answer.
    static double pauseAfter(int tries, bool closedEarly);

    // One try: calls answered once, on the run loop.
    using Attempt = std::function<void(std::function<void(Answer)> answered)>;
    // The item's end: the last answer (Taken, Refused, or Lost once the tries ran out).
    using Ended = std::function<void(const Answer& last)>;

    ChatOutbox() = default;
    ChatOutbox(const ChatOutbox&) = delete;
    ChatOutbox& operator=(const ChatOutbox&) = delete;
    ~ChatOutbox();

    // Queued behind everything asked before; tried once the one before it ended.
    void add(std::string id, Attempt attempt, Ended ended);
    // Queued or under way.
    bool has(const std::string& id) const;
    // The service answered something: the item waiting out its pause goes now.
    void kick();
    // Everything dropped untold (another account, another device).
    void clear();

private:
    struct Item {
        std::string id;
        Attempt attempt;
        Ended ended;
        int tries = 0;
        bool closedBefore = false;  // the last try's connection closed before any answer
    };
    void next();
    void tryFront();
    void answered(uint64_t generation, Answer answer);

    std::deque<Item> items_;
    bool busy_ = false;      // the front item is under way (trying, or in its pause)
    bool pausing_ = false;   // the front item waits out its pause
    std::shared_ptr<Timer> pause_;
    uint64_t generation_ = 0;  // answers of what clear() dropped go nowhere
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace plat

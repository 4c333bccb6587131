/*
 * Turns lines of JSON into calls on a Driver and turns each result back into one JSON object. A
 * line goes from the reader thread's queue to run, then through handleLine (parsing), handle
 * (shape of the answer, exceptions) and dispatch, which picks the command by name. Helpers at the
 * top check numbers and targets before anything is touched, and report faults through an error
 * string that callers must look at, since an empty optional alone can also mean "not given". The
 * order of the branches in dispatch matters: commands whose own fields share a name with a view
 * query come before the shared target lookup.
 */
#include "platform/automation/JsonProtocol.h"

#include "platform/foundation/NotificationCenter.h"

#include <cmath>
#include <cstdint>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <istream>
#include <optional>
#include <ostream>
#include <thread>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/WheelPinch.h"
#include "platform/ui/Window.h"

namespace plat {

namespace {

Value fail(std::string error) { return Value::object({{"ok", false}, {"error", std::move(error)}}); }

Value okAnswer() { return Value::object({{"ok", true}}); }

// Takes 3 and 3.0 but not 3.5. The finite test has to stay: infinity equals its own floor and
// would otherwise pass as whole.
bool isWholeNumber(const Value& v) {
    return v.type() == Value::Type::Int || (v.type() == Value::Type::Double && std::isfinite(v.doubleValue()) &&
                                            std::floor(v.doubleValue()) == v.doubleValue());
}

// A whole number in [lo, hi], or an error naming the key and the range: a
// number out of range is refused, never cut to fit.
std::optional<int64_t> wholeIn(const Value& c, const char* key, int64_t lo, int64_t hi, std::string& error) {
    const Value& v = c[key];
    bool inRange = false;
    if (v.type() == Value::Type::Int) {
        // Integers are compared as integers, so tags near either end of the int64 range are judged
        // exactly, without rounding through a double.
        inRange = v.intValue() >= lo && v.intValue() <= hi;
    } else if (isWholeNumber(v)) {
        // Compared as doubles: a double past the int64 range never converts.
        double d = v.doubleValue();
        // The cast of the largest int64 rounds up to 2^63, so a double of exactly 2^63 would pass
        // the comparison with hi and then overflow. The 9.2e18 bound stops it: 1e19 and 2^63
        // (about 9.223e18) are both refused, while 12.0 for a range of 0 to 100 goes through.
        inRange = d >= static_cast<double>(lo) && d <= static_cast<double>(hi) && std::fabs(d) < 9.2e18;
    } else {
        error = std::string("\"") + key + "\" must be a whole number";
        return std::nullopt;
    }
    if (!inRange) {
        error = std::string("\"") + key + "\" is out of range (" + std::to_string(lo) + " to " + std::to_string(hi) + ")";
        return std::nullopt;
    }
    // Reached only with a number inside [lo, hi], so a caller that passed the limits of int may
    // cast the result to int without loss.
    return v.intValue();
}

// Points on the screen: finite, and far inside any conversion's range.
constexpr double kMaxCoordinate = 1e9;

// Both ends of the bound are allowed. Adding two accepted coordinates, as a relative drag does,
// stays within 2e9 and so is still harmless as a double.
bool isCoordinate(const Value& v) {
    return v.isNumber() && std::isfinite(v.doubleValue()) && std::fabs(v.doubleValue()) <= kMaxCoordinate;
}

// The target named by a command, if it names one; error set when it is malformed.
std::optional<ViewQuery> queryFrom(const Value& c, std::string& error) {
    // An empty result with an empty error means that no target was named, which many commands
    // allow; with an error set, the command is malformed. The error string must come in empty,
    // because the check below takes any text in it as a failure of this call.
    std::optional<ViewQuery> q;
    // Counts the keys present, well formed or not. A later key overwrites q, so without the count
    // {"text":"OK","tag":3} would quietly look for the tag alone.
    int named = 0;
    auto textKey = [&](const char* key, ViewQuery::Kind kind) {
        if (!c.has(key)) return;
        ++named;
        if (!c[key].isString()) {
            error = std::string("\"") + key + "\" must be text";
            return;
        }
        q = ViewQuery{kind, c[key].stringValue(), 0, 0};
    };
    textKey("text", ViewQuery::Kind::Text);
    textKey("placeholder", ViewQuery::Kind::Placeholder);
    textKey("id", ViewQuery::Kind::Id);
    textKey("class", ViewQuery::Kind::Class);
    if (c.has("tag")) {
        ++named;
        // The full int64 range is given, so an integer is never refused here; only values that are
        // not whole, or doubles too large to convert, are.
        if (auto tag = wholeIn(c, "tag", std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
                               error))
            q = ViewQuery::tagged(*tag);
    }
    // A wrong type is reported before the clash of several targets, so a command with both faults
    // hears about the type first.
    if (!error.empty()) return std::nullopt;
    if (named > 1) {
        error = "name only one of text, placeholder, tag, id, class";
        return std::nullopt;
    }
    // Looked at only beside a target. That leaves "index" free for commands with a meaning of
    // their own for it: {"cmd":"alert","index":1} passes through here untouched.
    if (q && c.has("index")) {
        auto index = wholeIn(c, "index", 0, std::numeric_limits<int>::max(), error);
        if (!index) return std::nullopt;
        q->index = static_cast<int>(*index);
    }
    return q;
}

}  // namespace

// Written by hand, apart from the code it describes. The defaults (0.3 s for drag, 1 s for hold,
// 30 s for idle), the 0.15 s flick limit and the key names are repeated here as text, so a change
// in dispatch or Driver needs the same change in these lines.
std::string JsonProtocol::commandHelp() {
    return "Automation commands (--automation), one JSON object a line, e.g. {\"cmd\":\"tap\",\"text\":\"OK\"}.\n"
           "Each answer has \"ok\"; a failure adds \"error\". TARGET is one of \"text\", \"placeholder\",\n"
           "\"tag\", \"id\", \"class\", with an optional \"index\" among the visible matches (from 0).\n"
           "  launch                          start the application\n"
           "  tap TARGET | x, y               tap a view (only when the touch would reach it), or a point\n"
           "  type text [TARGET]              type key by key into TARGET or the focused field\n"
           "  paste text [TARGET]             the whole text as one edit; \"accepted\" is what the field kept\n"
           "  scroll TARGET x, y              drag TARGET's scroll view to that content offset\n"
           "  drag TARGET|x,y|from, to|by [duration]\n"
           "                                  press, move to \"to\" {x, y} (or by {x, y}) over\n"
           "                                  duration seconds (default 0.3), lift: scrolls, pages, swipes;\n"
           "                                  under 0.15 s a flick, answered with the content still moving\n"
           "  hold TARGET|x,y [seconds] [to|by]\n"
           "                                  press and hold (default 1 s; a long press from 0.5 s);\n"
           "                                  with to/by the finger slides there before lifting\n"
           "  wheel TARGET|x,y dx, dy [ctrl]  the mouse wheel over a point: scrolls the view under it;\n"
           "                                  with \"ctrl\": true (Ctrl held) dy zooms the picture\n"
           "                                  under it as a pinch (dy < 0 zooms in)\n"
           "  key key [x, y]                  press a key: Backspace, Delete, Return, Tab, BackTab,\n"
           "                                  Escape (closes an alert, sheet, the photo library, viewer,\n"
           "                                  cropper, or the cards or panel a screen laid over itself:\n"
           "                                  the way out of what is in front),\n"
           "                                  Up, Down, Left, Right, PageUp, PageDown, Home, End\n"
           "                                  (scroll the view under x, y), Copy, Cut, Paste, SelectAll,\n"
           "                                  Shift+Left, Shift+Right, Shift+Up, Shift+Down, Shift+Home,\n"
           "                                  Shift+End (extend the selection); a page's focused field\n"
           "                                  takes the editing keys and arrows itself; + and - scale the\n"
           "                                  cropper's picture\n"
           "  pick file | cancel: true        in the photo library: choose a picture file, or cancel\n"
           "  background                      the application goes to the background, as when its\n"
           "                                  window is minimised (blur laid; chat reads held)\n"
           "  foreground                      it comes back to the front and becomes active (blur\n"
           "                                  removed, version check, held chat reads sent)\n"
           "  share target                    on the share sheet: choose a target by title, or \"取消\";\n"
           "                                  answers with what the target received\n"
           "  alert button | index            press a button of the alert or sheet in front\n"
           "  advance seconds                 move the manual clock (--clock manual)\n"
           "  idle [timeout]                  wait until no work is pending (default 30 s)\n"
           "  screen                          top screen, stack, presented screens, alert, toasts\n"
           "  tree [TARGET]                   the view tree (the window's without TARGET)\n"
           "  defaults                        the stored user defaults\n"
           "  web url                         the web view in front follows a link to url\n"
           "  web tap                         tap the page text in the web view in front\n"
           "  web script                      run a script in the page in front; answers its result\n"
           "  screenshot path                 write the screen as a PNG\n"
           "  open class [inputs]             push a screen no code path opens, made from its inputs\n"
           "  post name [object] [userInfo]   post a notification, as code outside the application would\n"
           "  service name event ...          play an outside service: chat, push, wechat, alipay,\n"
           "                                  location, sim, share\n";
}

JsonProtocol::JsonProtocol(Driver driver) : driver_(std::move(driver)) {}

// Wraps dispatch so that whatever it does, the caller gets an object with a boolean "ok", and a
// text "error" when that is false.
Value JsonProtocol::handle(const Value& command) {
    if (!command.isObject()) return fail("a command is a JSON object");
    // "cmd" wins when both keys are there, even if its value is unusable: the other spelling is
    // not tried as a fallback.
    const Value& name = command.has("cmd") ? command["cmd"] : command["command"];
    if (!name.isString() || name.stringValue().empty()) return fail("missing \"cmd\"");
    Value answer;
    // An exception becomes the answer to the one command that raised it, and later commands still
    // run. Let out through run, it would unwind past a std::thread that is still joinable, which
    // ends the process.
    try {
        answer = dispatch(name.stringValue(), command);
    } catch (const std::exception& e) {
        answer = fail(std::string("internal error: ") + e.what());
    } catch (...) {
        answer = fail("internal error");
    }
    // An answer that is no object counts as plain success. One without a boolean "ok", as a
    // service may give, is judged by its "error" key: {"error":"busy"} becomes ok false, {"id":7}
    // becomes ok true.
    if (!answer.isObject()) answer = okAnswer();
    // "ok" leads every answer, so a reader sees the outcome first.
    bool ok = answer["ok"].isBool() ? answer["ok"].boolValue() : !answer.has("error");
    Value out = Value::object({{"ok", ok}});
    for (auto& [k, v] : answer.members())
        if (k != "ok") out.set(k, v);
    // Replaces an "error" of another type too, so readers can rely on text whenever "ok" is false.
    if (!ok && !out["error"].isString()) out.set("error", "failed");
    return out;
}

// Answers every line it is given, blank ones included, so a caller can match answers to lines by
// counting them. The trailing characters removed cover input with Windows line ends.
std::string JsonProtocol::handleLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) return fail("empty line").toJson();
    auto parsed = Value::parse(line);
    if (!parsed) return fail("malformed JSON").toJson();
    return handle(*parsed).toJson();
}

// Runs commands one after another on the calling thread, each answered before the next is taken.
// Returns once the input has ended and its queued lines are answered, or as soon as ending_ says
// so between commands.
void JsonProtocol::run(std::istream& in, std::ostream& out) {
    // The lines are read on a thread of their own, so the run loop keeps
    // turning between commands: timers and posted work go on as they would
    // in the window while the caller thinks.
    struct Input {
        // Guards both lines and ended, the two fields that the reader and the loop share.
        std::mutex mu;
        std::deque<std::string> lines;
        bool ended = false;
    };
    // Shared ownership, because a detached reader can outlive this call and still push into the
    // queue.
    auto input = std::make_shared<Input>();
    auto& loop = RunLoop::main();
    // The stream is captured by reference, so after a detach it must stay alive for as long as the
    // reader may be blocked on it. The reader only queues text; parsing and every touch of the
    // views stay on the loop's thread.
    std::thread reader([&in, input, &loop] {
        std::string line;
        while (std::getline(in, line)) {
            {
                std::lock_guard lock(input->mu);
                // Moving the string out is fine, since getline clears it before filling it again.
                input->lines.push_back(std::move(line));
            }
            loop.post([] {});  // wakes the loop for it
        }
        {
            // Set under the lock after the last line is pushed, so whoever sees ended with an
            // empty queue knows nothing more will come.
            std::lock_guard lock(input->mu);
            input->ended = true;
        }
        // Wakes the loop once more for the end of input, which brings no line of its own to wake
        // it.
        loop.post([] {});
    });
    bool asked = false;  // to end before the input did
    for (;;) {
        // Fresh for each turn: the predicate fills at most one of next, ended and asked before it
        // stops the wait.
        std::optional<std::string> next;
        bool ended = false;
        loop.runUntil(
            [&] {
                // Asked ahead of the queue, so a request to end leaves lines already read
                // unanswered. The expression both records the request and returns true, which
                // stops the wait.
                if (ending_ && ending_()) return asked = true;
                std::lock_guard lock(input->mu);
                // The queue is looked at before ended, or lines read just before the end of input
                // would be lost. With two lines and then the end already read, the first turn
                // takes line one, the second line two, and only the third sees the end.
                if (!input->lines.empty()) {
                    next = std::move(input->lines.front());
                    input->lines.pop_front();
                    return true;
                }
                ended = input->ended;
                return ended;
            },
            1e7);
        // When the wait runs out with nothing to report, neither branch applies and the loop
        // simply waits again.
        if (next) {
            out << handleLine(*next) << '\n';
            // A caller on a pipe waits for the answer before it sends more; left in the buffer,
            // the answer would stall both sides.
            out.flush();
        } else if (ended || asked) {
            break;
        }
    }
    // Asked to end, the reader may wait for input that never comes: it is
    // left to the process's end (what it holds is shared, the loop lasts).
    if (asked)
        reader.detach();
    else
        reader.join();
}

// Tries the commands in turn and returns from the first that matches. Arguments are checked before
// the driver is called, so a malformed command fails without having acted.
Value JsonProtocol::dispatch(const std::string& cmd, const Value& c) {
    if (cmd == "open") {
        // "class" names the screen here, not a view to find.
        if (!c["class"].isString() || c["class"].stringValue().empty()) return fail("open needs \"class\"");
        Value inputs;
        if (c.has("inputs")) {
            inputs = c["inputs"];
        } else {
            // Without "inputs", the command's remaining keys are the inputs:
            // {"cmd":"open","class":"A","id":5} opens A with {"id":5}. When "inputs" is present,
            // the other keys are ignored.
            inputs = c;
            inputs.remove("cmd");
            inputs.remove("command");
            inputs.remove("class");
        }
        auto r = driver_.open(c["class"].stringValue(), inputs);
        return r.ok ? okAnswer() : fail(r.error);
    }
    if (cmd == "type" || cmd == "paste") {
        if (!c["text"].isString()) return fail(cmd + " needs \"text\"");
        // With a target, "text" is what is typed; the target comes from the other keys.
        std::string err2;
        // Works on a copy without "text", or queryFrom would take the words to type as the name of
        // a view. {"cmd":"type","text":"hi","tag":3} thus types "hi" into the view tagged 3; a
        // target here cannot be named by its text.
        Value rest = c;
        rest.remove("text");
        auto q2 = queryFrom(rest, err2);
        if (!err2.empty()) return fail(err2);
        // Stays null when no target is named, which tells the driver to use the first responder.
        ViewPtr into;
        if (q2) {
            into = driver_.find(*q2);
            if (!into) return fail("no visible view with " + q2->describe());
        }
        auto r = cmd == "type" ? driver_.type(c["text"].stringValue(), into)
                               : driver_.paste(c["text"].stringValue(), into);
        if (!r.ok) return fail(r.error);
        Value a = okAnswer();
        a.set("accepted", static_cast<long long>(r.accepted));
        a.set("text", r.text);
        return a;
    }
    // What a part of the system outside the application would post.
    if (cmd == "post") {
        if (!c["name"].isString() || c["name"].stringValue().empty()) return fail("post needs \"name\"");
        NotificationCenter::defaultCenter().post(c["name"].stringValue(), c["userInfo"], c["object"]);
        return okAnswer();
    }
    // A service event names no view: its fields ("text" among them) are the event's own.
    if (cmd == "service") {
        if (!c["name"].isString()) return fail("service needs \"name\"");
        auto it = services_.find(c["name"].stringValue());
        if (it == services_.end()) return fail("unknown service \"" + c["name"].stringValue() + "\"");
        // The services keep these as int: a number past that range is refused here.
        for (const char* key : {"kind", "duration", "code", "errCode"}) {
            // Only numbers are checked; other types are passed on for the service to judge. A
            // fraction such as 1.5 is refused along with numbers too large.
            if (!c[key].isNumber()) continue;
            std::string err;
            if (!wholeIn(c, key, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), err))
                return fail(err);
        }
        // A service registered without a handler still counts as known and answers plain success.
        // Its handler gets the whole command, "cmd" and "name" included.
        Value a = it->second ? it->second(c) : Value();
        if (!a.isObject()) a = okAnswer();
        return a;
    }
    // From here on the target keys mean a view for every command, whether or not it uses one, so
    // even "screen" with a malformed "tag" is refused.
    std::string qerr;
    auto query = queryFrom(c, qerr);
    if (!qerr.empty()) return fail(qerr);

    // The named target, or an error answer when it is named but not found.
    ViewPtr target;
    // Past this block a non-null query implies a non-null target, except for tap. Tap is let
    // through because driver_.tap searches by the query itself and words its own error.
    if (query) {
        target = driver_.find(*query);
        if (!target && cmd != "tap") return fail("no visible view with " + query->describe());
    }

    // Where a finger goes: the target's middle, else "x" and "y".
    auto pointOf = [&](std::string& err) -> std::optional<Point> {
        // A named target wins over "x" and "y". It aims at the middle of the part that shows, and
        // fails with a reason in err when nothing does.
        if (query) return driver_.aimAt(target, err);
        if (isCoordinate(c["x"]) && isCoordinate(c["y"])) return Point{c["x"].doubleValue(), c["y"].doubleValue()};
        err = cmd + " needs a target or numbers \"x\" and \"y\" (window points)";
        return std::nullopt;
    };
    // {"x", "y"}: absolute under "to", relative to `from` under "by".
    auto endOf = [&](Point from, std::string& err) -> std::optional<Point> {
        // "to" is tried first and wins when both are given. With neither, the result is empty and
        // err stays empty, which hold reads as "lift where pressed" and drag turns into an error.
        for (const char* k : {"to", "by"}) {
            const Value& v = c[k];
            if (!c.has(k)) continue;
            if (!v.isObject() || !isCoordinate(v["x"]) || !isCoordinate(v["y"])) {
                err = std::string("\"") + k + "\" must be {\"x\": number, \"y\": number}";
                return std::nullopt;
            }
            Point d{v["x"].doubleValue(), v["y"].doubleValue()};
            // From (10, 20), "to" {0, -100} ends at (0, -100), while "by" {0, -100} ends at (10,
            // -80).
            return std::string(k) == "to" ? d : Point{from.x + d.x, from.y + d.y};
        }
        return std::nullopt;
    };
    auto touchAnswer = [](const TapResult& r) {
        Value a = r.ok ? okAnswer() : fail(r.error);
        // Added to failures as well, where it names the view that stood in the way of the touch.
        if (r.hit) a.set("hit", describeView(r.hit));
        return a;
    };
    if (cmd == "drag" || cmd == "hold") {
        std::string err;
        std::optional<Point> from;
        // An object under "from" is used ahead of a target or "x" and "y", so a view may be named
        // and still not decide the starting point.
        if (c["from"].isObject()) {
            if (!isCoordinate(c["from"]["x"]) || !isCoordinate(c["from"]["y"]))
                return fail("\"from\" must be {\"x\": number, \"y\": number}");
            from = Point{c["from"]["x"].doubleValue(), c["from"]["y"].doubleValue()};
        } else {
            from = pointOf(err);
        }
        if (!from) return fail(err);
        auto end = endOf(*from, err);
        // Tells a malformed "to" or "by" from an absent one; both leave end empty, and only err
        // differs.
        if (!err.empty()) return fail(err);
        const char* timeKey = cmd == "drag" ? "duration" : "seconds";
        // The drag default repeats that of Driver::drag, since the time is always passed on
        // explicitly. A duration below Driver::kFlickSeconds makes the drag a flick, so the answer
        // comes while the content still moves.
        double seconds = cmd == "drag" ? 0.3 : 1;
        if (c.has(timeKey)) {
            if (!c[timeKey].isNumber()) return fail(std::string("\"") + timeKey + "\" must be a number of seconds");
            seconds = c[timeKey].doubleValue();
        }
        if (cmd == "drag") {
            if (!end) return fail("drag needs \"to\" or \"by\" ({\"x\", \"y\"})");
            return touchAnswer(driver_.drag(*from, *end, seconds));
        }
        return touchAnswer(driver_.hold(*from, seconds, end));
    }
    if (cmd == "wheel") {
        std::string err;
        auto at = pointOf(err);
        if (!at) return fail(err);
        // A missing amount counts as zero, so a plain vertical turn needs only "dy".
        double dx = c["dx"].isNumber() ? c["dx"].doubleValue() : 0, dy = c["dy"].isNumber() ? c["dy"].doubleValue() : 0;
        // The finite tests are needed beside the bound: NaN compares false with everything and
        // would slip past the size check.
        if (!std::isfinite(dx) || !std::isfinite(dy) || std::fabs(dx) > kMaxCoordinate || std::fabs(dy) > kMaxCoordinate)
            return fail("\"dx\" and \"dy\" must be numbers of points");
        if (c.has("ctrl") && !c["ctrl"].isBool()) return fail("\"ctrl\" must be true or false");
        // Goes to WheelPinch on the window instead of through driver_.wheel, so the checks for a
        // window and for a point inside it are made here. Only dy counts on this path.
        if (c["ctrl"].isBool() && c["ctrl"].boolValue()) {
            auto w = driver_.window();
            if (!w) return fail("no key window");
            if (!w->bounds().contains(*at)) return fail("point is off screen");
            if (!WheelPinch::apply(*w, *at, dy)) return fail("nothing under the pointer zooms that way");
            return okAnswer();
        }
        auto r = driver_.wheel(*at, dx, dy);
        return r.ok ? okAnswer() : fail(r.error);
    }
    if (cmd == "key") {
        // The list is built from Driver::keyNames when the error is made, so it follows the keys
        // the driver declares.
        if (!c["key"].isString()) return fail("key needs \"key\": one of " + [] {
            std::string all;
            for (const auto& k : Driver::keyNames()) all += (all.empty() ? "" : ", ") + k;
            return all;
        }());
        std::optional<Point> pointer;
        // The pointer is optional: unless both coordinates are usable the key is sent without one,
        // and no error is given.
        if (isCoordinate(c["x"]) && isCoordinate(c["y"])) pointer = Point{c["x"].doubleValue(), c["y"].doubleValue()};
        auto r = driver_.key(c["key"].stringValue(), pointer);
        return r.ok ? okAnswer() : fail(r.error);
    }
    if (cmd == "pick") {
        // An empty file name is how the driver is told to cancel, which is why an empty "file" is
        // refused below rather than passed on. "cancel": true wins over a file given with it.
        if (c["cancel"].isBool() && c["cancel"].boolValue()) {
            auto r = driver_.pick("");
            return r.ok ? okAnswer() : fail(r.error);
        }
        if (!c["file"].isString() || c["file"].stringValue().empty())
            return fail("pick needs \"file\" (a picture) or \"cancel\": true");
        auto r = driver_.pick(c["file"].stringValue());
        return r.ok ? okAnswer() : fail(r.error);
    }
    if (cmd == "share") {
        if (!c["target"].isString() || c["target"].stringValue().empty())
            return fail("share needs \"target\" (a title on the share sheet, or \"取消\")");
        auto r = driver_.share(c["target"].stringValue());
        if (!r.ok) return fail(r.error);
        Value a = okAnswer();
        // A cancelled share is still a success; the absence of "received" is what tells it from a
        // completed one.
        if (!r.received.isNull()) a.set("received", r.received);
        return a;
    }

    if (cmd == "launch") {
        if (!launcher_) return fail("no launcher");
        std::string err;
        // The launcher may fail without giving a reason, and then a general one is supplied.
        if (!launcher_(err)) return fail(err.empty() ? "launch failed" : err);
        return okAnswer();
    }
    if (cmd == "tap") {
        // Refused rather than ranked, unlike drag, hold and wheel, where a named target simply
        // wins over the point.
        if (query && (c.has("x") || c.has("y"))) return fail("tap a view or a point (\"x\", \"y\"), not both");
        if (!query && (c.has("x") || c.has("y"))) {
            if (!isCoordinate(c["x"]) || !isCoordinate(c["y"]))
                return fail("tap at a point needs numbers \"x\" and \"y\" (window points)");
            auto r = driver_.tapAt(Point{c["x"].doubleValue(), c["y"].doubleValue()});
            Value a = r.ok ? okAnswer() : fail(r.error);
            if (r.hit) a.set("hit", describeView(r.hit));
            return a;
        }
        if (!query) return fail("tap needs one of text, placeholder, tag, id, class, or \"x\" and \"y\"");
        // Passes the query, not the target looked up above, so the driver does its own search and
        // a miss comes back as its error.
        auto r = driver_.tap(*query);
        Value a = r.ok ? okAnswer() : fail(r.error);
        if (r.hit) a.set("hit", describeView(r.hit));
        // Reported beside "hit", since the two can differ when the view aimed at takes no touches
        // itself.
        if (r.target) a.set("target", describeView(r.target));
        return a;
    }
    if (cmd == "scroll") {
        if (!query) return fail("scroll needs a target");
        if (!isCoordinate(c["x"]) || !isCoordinate(c["y"])) return fail("scroll needs numbers \"x\" and \"y\"");
        // Here "x" and "y" are the content offset to reach, not a point in the window.
        auto r = driver_.scroll(target, Point{c["x"].doubleValue(), c["y"].doubleValue()});
        return r.ok ? okAnswer() : fail(r.error);
    }
    if (cmd == "alert") {
        DriverResult r;
        // A title wins over an index when both are given.
        if (c["button"].isString())
            r = driver_.pressAlertButton(c["button"].stringValue());
        else if (c.has("index")) {
            std::string err;
            auto index = wholeIn(c, "index", 0, std::numeric_limits<int>::max(), err);
            if (!index) return fail(err);
            r = driver_.pressAlertButton(static_cast<int>(*index));
        } else
            return fail("alert needs \"button\" (a title) or \"index\"");
        return r.ok ? okAnswer() : fail(r.error);
    }
    if (cmd == "background" || cmd == "foreground") {
        // As the window's minimising and restoring do; a repeat changes nothing.
        if (!driver_.window()) return fail("the application has not been launched");
        auto& app = Application::shared();
        // Read before either call, so a command runs at most one of the two transitions and a
        // second "background" does not enter the background again.
        const bool away = app.applicationState() == ApplicationState::Background;
        if (cmd == "background" && !away) app.enterBackground();
        if (cmd == "foreground" && away) app.enterForeground();
        return okAnswer();
    }
    if (cmd == "advance") {
        if (!c["seconds"].isNumber()) return fail("advance needs \"seconds\"");
        double s = c["seconds"].doubleValue();
        // Written as a negated comparison so that NaN, which fails every comparison, is refused
        // too.
        if (!(s >= 0) || !std::isfinite(s)) return fail("\"seconds\" must be zero or more");
        if (!RunLoop::main().clock().isManual()) return fail("the clock is not manual (start with --clock manual)");
        // Checked before moving, so a step too far leaves the clock where it was and the caller
        // learns how much room is left.
        if (s > Driver::maxAdvance())
            return fail("\"seconds\" is out of range: the clock may move " + std::to_string(Driver::maxAdvance()) +
                        " seconds more at most (to the end of the year 9999)");
        if (!driver_.advance(s)) return fail("the clock did not move");
        return okAnswer();
    }
    if (cmd == "idle") {
        double timeout = 30;
        if (c.has("timeout")) {
            if (!c["timeout"].isNumber() || !(c["timeout"].doubleValue() >= 0) || !std::isfinite(c["timeout"].doubleValue()))
                return fail("\"timeout\" must be a number of seconds");
            timeout = c["timeout"].doubleValue();
        }
        if (!driver_.idle(timeout)) return fail("still busy after the timeout");
        return okAnswer();
    }
    if (cmd == "screen") {
        // The driver's object is the answer itself, so its keys sit beside "ok" instead of under a
        // key of their own as with "tree".
        Value a = driver_.screen();
        a.set("ok", true);
        return a;
    }
    if (cmd == "tree") {
        // A null target asks for the whole window, so a null result is reported as a missing
        // window.
        Value t = driver_.tree(target);
        if (t.isNull()) return fail("no key window");
        Value a = okAnswer();
        a.set("tree", t);
        return a;
    }
    if (cmd == "defaults") {
        Value a = okAnswer();
        a.set("defaults", UserDefaults::standard().dictionaryRepresentation());
        return a;
    }
    // The three forms of web are tried in the order tap, script, url; the first with a text value
    // is used and the others are ignored.
    if (cmd == "web" && c["tap"].isString()) {
        auto r = driver_.tapWebText(c["tap"].stringValue());
        Value a = r.ok ? okAnswer() : fail(r.error);
        if (r.hit) a.set("hit", describeView(r.hit));
        return a;
    }
    if (cmd == "web" && c["script"].isString()) {
        auto r = driver_.runWebScript(c["script"].stringValue());
        if (!r.ok) return fail(r.error);
        Value a = okAnswer();
        a.set("result", r.result);
        return a;
    }
    if (cmd == "web") {
        if (!c["url"].isString()) return fail("web needs \"url\", \"tap\" (page text) or \"script\"");
        auto r = driver_.navigateWeb(c["url"].stringValue());
        if (!r.ok) return fail(r.error);
        Value a = okAnswer();
        // A navigation the delegate turns down is still an "ok" answer: callers must read
        // "allowed" to learn the decision.
        a.set("allowed", r.allowed);
        return a;
    }
    if (cmd == "screenshot") {
        if (!c["path"].isString() || c["path"].stringValue().empty()) return fail("screenshot needs \"path\"");
        auto r = driver_.screenshot(c["path"].stringValue());
        return r.ok ? okAnswer() : fail(r.error);
    }
    return fail("unknown command \"" + cmd + "\"");
}

}  // namespace plat

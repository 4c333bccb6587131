/*
 * Keeps track of running animations: a property change made inside an animate block becomes a
 * record on its view, and each animate or key-frame call gets a numbered group that ends its
 * records together. View::animate pushes a context and runs the block, and recordChange copies the
 * timing from the context on top of the stack. A run loop timer then calls finish, which drops the
 * records and runs the completion. A view holds records and group ids in two parallel lists, which
 * must be changed at the same index. The window asks here whether it still needs frames.
 */
#include "platform/ui/Animation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/AnimationClock.h"
#include "platform/ui/View.h"

namespace plat {

// The endless case is settled first, since infinity times a zero duration is not a number. A count
// of zero or less plays once, and the delay is not repeated: delay 0.1, duration 0.3 and two
// auto-reversing repeats give 0.1 + 0.3 * 2 * 2 = 1.3 seconds.
double AnimationRecord::totalTime() const {
    if (std::isinf(repeatCount)) return std::numeric_limits<double>::infinity();
    double reps = repeatCount > 0 ? repeatCount : 1;
    return delay + duration * reps * (autoreverse ? 2 : 1);
}

// Lives in the stack frame of the call that pushed it, so the registry's pointer to it is good
// only until that call pops it.
struct AnimationContext {
    AnimationOptions options;
    double duration = 0;
    double delay = 0;
    uint64_t group = 0;
    bool disabled = false;
};

// Animation groups (one per animate call or key-frame animation) and the block
// being run. Main thread only.
class AnimationRegistry {
public:
    // Views are held weakly, so an animation keeps no view alive. Once cancelled is set, the
    // completion gets false even when the timer ends the group.
    struct Group {
        std::vector<std::weak_ptr<View>> views;
        View::Completion completion;
        std::shared_ptr<Timer> timer;
        bool cancelled = false;
    };

    static AnimationRegistry& shared() {
        static AnimationRegistry* r = new AnimationRegistry;  // never destroyed: see Application::shutdown
        return *r;
    }

    std::vector<AnimationContext*> stack;
    std::map<uint64_t, std::shared_ptr<Group>> groups;
    uint64_t nextGroup = 1;

    static double repeatsOf(const AnimationOptions& o) {
        return o.repeat ? std::numeric_limits<double>::infinity() : o.repeatCount;
    }

    void record(View& view, const char* key, AnimValue from, AnimValue to) {
        // Only the innermost block counts, so nested blocks use their own timing and nothing of
        // the outer one's. An unchanged value returns early and leaves a running animation of that
        // property in place.
        if (stack.empty() || stack.back()->disabled || from == to) return;
        const AnimationContext& ctx = *stack.back();
        AnimationRecord r;
        r.name = ctx.options.name;
        r.key = key;
        r.from = std::move(from);
        r.to = std::move(to);
        r.duration = ctx.duration;
        r.delay = ctx.delay;
        r.curve = ctx.options.curve;
        r.repeatCount = repeatsOf(ctx.options);
        r.autoreverse = ctx.options.autoreverse;
        r.allowUserInteraction = ctx.options.allowUserInteraction;
        r.beginTime = RunLoop::main().now();
        add(view, std::move(r), ctx.group);
    }

    // Replacing a record does not end its old group: that group's timer still fires, and its
    // completion gets true unless remove cancelled it. A key has at most one record per view, so
    // the search stops at the first match.
    void add(View& view, AnimationRecord r, uint64_t group) {
        // A new animation of a property replaces the running one.
        for (size_t i = 0; i < view.animations_.size(); ++i) {
            if (view.animations_[i].key == r.key) {
                view.animations_.erase(view.animations_.begin() + long(i));
                view.animationGroups_.erase(view.animationGroups_.begin() + long(i));
                break;
            }
        }
        view.animations_.push_back(std::move(r));
        view.animationGroups_.push_back(group);
        if (auto g = find(group)) {
            bool known = false;
            for (auto& w : g->views)
                if (w.lock().get() == &view) known = true;
            if (!known) g->views.push_back(view.weak_from_this());
        }
    }

    std::shared_ptr<Group> find(uint64_t id) {
        auto it = groups.find(id);
        return it == groups.end() ? nullptr : it->second;
    }

    void schedule(uint64_t id, double total) {
        auto g = find(id);
        // An endless group gets no timer and stays in the map until a removal or resetAnimations
        // takes it out.
        if (!g || std::isinf(total)) return;
        g->timer = RunLoop::main().after(total, [id] { shared().finish(id, true); });
    }

    // The group's time is up (or it was cancelled): records go, the completion runs.
    void finish(uint64_t id, bool finished) {
        auto g = find(id);
        if (!g) return;
        // Leaves the map before the completion runs, so a second finish for this id does nothing
        // and the completion may start or remove animations itself.
        groups.erase(id);
        if (g->timer) g->timer->invalidate();
        for (auto& w : g->views) {
            auto v = w.lock();
            if (!v) continue;
            // Goes backwards so that erasing shifts no entry still to be visited. Records that are
            // not removedOnCompletion stay on the view, but with their group gone they no longer
            // ask for frames.
            for (size_t i = v->animations_.size(); i-- > 0;) {
                if (v->animationGroups_[i] == id && v->animations_[i].removedOnCompletion) {
                    v->animations_.erase(v->animations_.begin() + long(i));
                    v->animationGroups_.erase(v->animationGroups_.begin() + long(i));
                }
            }
        }
        if (g->completion) g->completion(finished && !g->cancelled);
    }

    bool groupHasRecords(uint64_t id) {
        auto g = find(id);
        if (!g) return false;
        for (auto& w : g->views)
            if (auto v = w.lock())
                for (auto gid : v->animationGroups_)
                    if (gid == id) return true;
        return false;
    }

    // A group with a record on a shown view in a window.
    bool inFlight() {
        for (auto& [id, g] : groups) {
            for (auto& w : g->views) {
                auto v = w.lock();
                if (!v || !v->window()) continue;
                bool shown = true;
                // One hidden superview is enough to hide the view, so the whole chain is walked.
                for (auto s = v; s && shown; s = s->superview()) shown = !s->isHidden();
                if (!shown) continue;
                for (auto gid : v->animationGroups_)
                    if (gid == id) return true;
            }
        }
        return false;
    }

    // Removes matching records from a view; groups left empty end now, unfinished.
    void remove(View& view, const std::string* key) {
        // A group that lost several records is listed several times and may be posted more than
        // once; the later finish calls find no group and return.
        std::vector<uint64_t> touched;
        for (size_t i = view.animations_.size(); i-- > 0;) {
            if (key && view.animations_[i].key != *key) continue;
            touched.push_back(view.animationGroups_[i]);
            view.animations_.erase(view.animations_.begin() + long(i));
            view.animationGroups_.erase(view.animationGroups_.begin() + long(i));
        }
        for (auto id : touched) {
            auto g = find(id);
            if (!g) continue;
            g->cancelled = true;
            // Other records of this group still run, perhaps on another view, so its timer is left
            // to end it, with false because of cancelled.
            if (groupHasRecords(id)) continue;
            if (g->timer) g->timer->invalidate();
            g->timer.reset();
            // The completion runs at the next turn, never inside the caller.
            RunLoop::main().post([id] { shared().finish(id, false); });
        }
    }
};

namespace {
double& drawingUntil() {
    static double t = -1e300;
    return t;
}
}  // namespace

// The later time wins, so a short request cannot cut a longer one off.
void keepDrawingUntil(double t) { drawingUntil() = std::max(drawingUntil(), t); }

bool animationsInFlight() {
    return RunLoop::main().now() < drawingUntil() || AnimationRegistry::shared().inFlight();
}

size_t runLoopTurnForFrames() { return RunLoop::main().runOnce() + (animationsInFlight() ? 1 : 0); }

double secondsUntilFrameWork(double frameInterval) {
    const double work = RunLoop::main().secondsUntilWork();
    if (!animationsInFlight()) return work;
    // Negative work means the run loop has nothing waiting and must not reach min, which would
    // pick it over the frame. With work due in 2 seconds the answer is the frame interval; with
    // work due in 0.005 it is 0.005.
    return work < 0 ? frameInterval : std::min(work, frameInterval);
}

// Completions are dropped without running, and records already on views stay there. nextGroup
// keeps rising, so a finish posted earlier cannot hit a newer group.
void resetAnimations() {
    drawingUntil() = -1e300;
    auto& reg = AnimationRegistry::shared();
    for (auto& [id, g] : reg.groups)
        if (g->timer) g->timer->invalidate();
    reg.groups.clear();
}

void View::recordChange(const char* key, AnimValue from, AnimValue to) {
    auto& reg = AnimationRegistry::shared();
    if (reg.stack.empty()) return;
    reg.record(*this, key, std::move(from), std::move(to));
}

void View::animate(double duration, double delay, const AnimationOptions& options,
                   const std::function<void()>& animations, Completion completion) {
    auto& reg = AnimationRegistry::shared();
    uint64_t id = reg.nextGroup++;
    auto g = std::make_shared<AnimationRegistry::Group>();
    g->completion = std::move(completion);
    reg.groups[id] = g;

    AnimationContext ctx{options, std::max(0.0, duration), std::max(0.0, delay), id, false};
    reg.stack.push_back(&ctx);
    // Pops on every way out, an exception from the block included; otherwise the stack would keep
    // a pointer to a dead context.
    struct Pop {
        AnimationRegistry& r;
        ~Pop() { r.stack.pop_back(); }
    } pop{reg};
    if (animations) animations();

    AnimationRecord timing;
    timing.duration = ctx.duration;
    timing.delay = ctx.delay;
    timing.repeatCount = AnimationRegistry::repeatsOf(options);
    timing.autoreverse = options.autoreverse;
    // Timed by the call's own values rather than by its records, so a block that changed nothing
    // still gets its completion after the full time.
    reg.schedule(id, timing.totalTime());
}

void View::animate(double duration, const std::function<void()>& animations, Completion completion) {
    animate(duration, 0, AnimationOptions{}, animations, std::move(completion));
}

void View::performWithoutAnimation(const std::function<void()>& changes) {
    auto& reg = AnimationRegistry::shared();
    AnimationContext ctx;
    ctx.disabled = true;
    reg.stack.push_back(&ctx);
    struct Pop {
        AnimationRegistry& r;
        ~Pop() { r.stack.pop_back(); }
    } pop{reg};
    if (changes) changes();
}

std::vector<AnimationRecord> View::animationsForKey(const std::string& key) const {
    std::vector<AnimationRecord> out;
    for (auto& a : animations_)
        if (a.key == key) out.push_back(a);
    return out;
}

void View::addAnimation(const KeyframeAnimation& anim, const std::string& key) {
    auto& reg = AnimationRegistry::shared();
    uint64_t id = reg.nextGroup++;
    reg.groups[id] = std::make_shared<AnimationRegistry::Group>();
    AnimationRecord r;
    r.key = key.empty() ? anim.keyPath : key;
    r.keyframe = true;
    r.values = anim.values;
    r.keyTimes = anim.keyTimes;
    // Five values get the times 0, 0.25, 0.5, 0.75 and 1. A single value gets none, which also
    // avoids dividing by zero.
    if (r.keyTimes.empty() && r.values.size() > 1)
        for (size_t i = 0; i < r.values.size(); ++i) r.keyTimes.push_back(double(i) / double(r.values.size() - 1));
    if (!anim.values.empty()) {
        r.from = anim.values.front();
        r.to = anim.values.back();
    }
    r.duration = anim.duration;
    r.curve = anim.curve;
    r.repeatCount = anim.repeatCount;
    r.autoreverse = anim.autoreverse;
    r.removedOnCompletion = anim.removedOnCompletion;
    r.fillForwards = anim.fillForwards;
    r.beginTime = RunLoop::main().now();
    double total = r.totalTime();
    reg.add(*this, std::move(r), id);
    reg.schedule(id, total);
}

void View::removeAnimation(const std::string& key) { AnimationRegistry::shared().remove(*this, &key); }

void View::removeAllAnimations() { AnimationRegistry::shared().remove(*this, nullptr); }

}  // namespace plat

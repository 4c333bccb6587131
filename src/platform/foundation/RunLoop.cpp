#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace plat {

namespace {
// A burst of posts larger than this does not keep its storage.
constexpr size_t kKeptTaskSlots = 256;
}  // namespace

double SteadyClock::now() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double SteadyClock::wallNow() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

ManualClock::ManualClock() : wall0_(SteadyClock().wallNow()) {}
ManualClock::ManualClock(double wallStart) : wall0_(wallStart) {}

void Timer::invalidate() {
    valid_ = false;
    cb_ = nullptr;
}

void Timer::fire() {
    if (!valid_) return;
    auto cb = cb_;  // the callback may invalidate us
    if (!repeats_) valid_ = false;
    if (cb) cb(*this);
    if (!repeats_) cb_ = nullptr;
}

RunLoop::RunLoop() : clock_(std::make_shared<SteadyClock>()), mainThread_(std::this_thread::get_id()) {}

RunLoop& RunLoop::main() {
    static RunLoop* loop = new RunLoop;  // never destroyed: see Application::shutdown
    return *loop;
}

void RunLoop::setClock(std::shared_ptr<Clock> clock) {
    clock_ = clock ? std::move(clock) : std::make_shared<SteadyClock>();
}

namespace {
// Held while a wake handler runs and while one is set: once setWakeHandler
// returns, no thread is still inside the handler it replaced (a window's
// wake must not reach a window being destroyed). Never destroyed: a thread
// may post while the process ends.
std::mutex& wakeCallMutex() {
    static auto* m = new std::mutex;
    return *m;
}
}  // namespace

void RunLoop::post(std::function<void()> task) {
    bool wakeWaiter;
    bool wakes = false;
    {
        std::lock_guard<std::mutex> lock(mu_);
        tasks_.push_back(std::move(task));
        pending_.store(tasks_.size(), std::memory_order_release);
        // The main thread posting from inside the waiter sees the task itself.
        const bool elsewhere = !isMainThread();
        wakeWaiter = waiterSleeping_ && elsewhere;
        wakes = elsewhere && wake_;
    }
    cv_.notify_all();
    if (wakeWaiter) this->wakeWaiter();
    if (!wakes) return;
    std::lock_guard<std::mutex> calling(wakeCallMutex());
    std::shared_ptr<std::function<void()>> wake;
    {
        // Read again: one cleared meanwhile is not called.
        std::lock_guard<std::mutex> lock(mu_);
        wake = wake_;
    }
    if (wake && *wake) (*wake)();
}

void RunLoop::setWakeHandler(std::function<void()> handler) {
    auto fn = handler ? std::make_shared<std::function<void()>>(std::move(handler)) : nullptr;
    std::lock_guard<std::mutex> calling(wakeCallMutex());
    std::lock_guard<std::mutex> lock(mu_);
    wake_ = std::move(fn);
}

double RunLoop::secondsUntilWork() const {
    if (hasPosted()) return 0;
    double next = nextFireDate();
    if (next >= kDistantFuture) return -1;
    return std::max(0.0, next - now());
}

void RunLoop::wakeWaiter() {
    if (IdleWaiter* w = waiter_.load()) w->wake();
}

std::shared_ptr<Timer> RunLoop::scheduleTimer(double interval, bool repeats, Timer::Callback cb) {
    std::shared_ptr<Timer> t(new Timer(std::max(interval, 0.0), repeats, std::move(cb), ++seq_));
    t->fireDate_ = now() + t->interval_;
    timers_.push_back(t);
    cv_.notify_all();
    return t;
}

std::shared_ptr<Timer> RunLoop::after(double seconds, std::function<void()> fn) {
    return scheduleTimer(seconds, false, [fn = std::move(fn)](Timer&) {
        if (fn) fn();
    });
}

size_t RunLoop::runPosted() {
    // Most passes find nothing: no lock, and no queue made for nothing.
    if (!hasPosted()) return 0;
    TaskList batch;
    {
        std::lock_guard<std::mutex> lock(mu_);
        batch.swap(tasks_);
        tasks_.swap(spare_);
        pending_.store(0, std::memory_order_release);
    }
    size_t n = 0;
    for (auto& task : batch) {
        if (task) task();
        ++n;
    }
    // A task let go may post from its destructor: outside the lock. The
    // storage then serves later posts, so a pass allocates nothing.
    batch.clear();
    if (batch.capacity() <= kKeptTaskSlots) {
        std::lock_guard<std::mutex> lock(mu_);
        if (spare_.capacity() < batch.capacity()) spare_.swap(batch);
    }
    return n;
}

std::shared_ptr<Timer> RunLoop::nextTimer(double upTo) const {
    std::shared_ptr<Timer> best;
    for (const auto& t : timers_) {
        if (!t->valid_ || t->fireDate_ > upTo) continue;
        if (!best || t->fireDate_ < best->fireDate_ ||
            (t->fireDate_ == best->fireDate_ && t->seq_ < best->seq_))
            best = t;
    }
    return best;
}

double RunLoop::nextFireDate() const {
    double best = kDistantFuture;
    for (const auto& t : timers_)
        if (t->valid_) best = std::min(best, t->fireDate_);
    return best;
}

size_t RunLoop::fireDueTimers(double upTo) {
    size_t n = 0;
    // Timers that fall due while others fire (a short one-shot scheduled from a
    // callback) still fire in this pass, in date order.
    for (int guard = 0; guard < 100000; ++guard) {
        timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                                     [](const std::shared_ptr<Timer>& t) { return !t->valid_; }),
                      timers_.end());
        auto t = nextTimer(upTo);
        if (!t) break;
        double when = t->fireDate_;
        if (clock_->isManual() && when > clock_->now())
            static_cast<ManualClock&>(*clock_).set(when);
        if (t->repeats_) {
            double next = when + (t->interval_ > 0 ? t->interval_ : 1e-3);
            double cur = now();
            if (!clock_->isManual() && next <= cur && t->interval_ > 0)
                next = when + std::ceil((cur - when) / t->interval_) * t->interval_;
            t->fireDate_ = next;
        }
        t->fire();
        ++n;
        n += runPosted();
    }
    return n;
}

size_t RunLoop::runOnce() {
    size_t n = runPosted();
    n += fireDueTimers(now());
    for (size_t i = 0; i < turnObservers_.size(); ++i) turnObservers_[i]();
    return n;
}

void RunLoop::addTurnObserver(std::function<void()> observer) { turnObservers_.push_back(std::move(observer)); }

bool RunLoop::runUntil(const std::function<bool()>& done, double realTimeout) {
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(std::min(realTimeout, 1e7)));
    for (;;) {
        runOnce();
        if (done && done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::unique_lock<std::mutex> lock(mu_);
        if (!tasks_.empty() || stop_.load()) continue;
        std::chrono::steady_clock::time_point wakeAt = deadline;
        if (!clock_->isManual()) {
            double next = nextFireDate();
            if (next < kDistantFuture) {
                auto due = std::chrono::steady_clock::now() +
                           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(std::max(0.0, next - now())));
                wakeAt = std::min(wakeAt, due);
            }
        }
        // Wake at least every 50 ms so a condition that changes without a post is seen.
        wakeAt = std::min<std::chrono::steady_clock::time_point>(wakeAt, std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
        IdleWaiter* waiter = waiter_.load();
        if (waiter && waiter->wantsToWait()) {
            waiterSleeping_ = true;
            lock.unlock();
            waiter->wait(wakeAt);
            lock.lock();
            waiterSleeping_ = false;
            continue;
        }
        const uint64_t ended = worksEnded_;
        cv_.wait_until(lock, wakeAt, [&] { return !tasks_.empty() || stop_.load() || worksEnded_ != ended; });
    }
}

void RunLoop::run() {
    stop_ = false;
    while (!stop_) {
        runUntil([this] { return stop_.load(); }, 3600);
    }
    stop_ = false;
}

void RunLoop::stop() {
    stop_ = true;
    cv_.notify_all();
    wakeWaiter();
}

void RunLoop::advance(double seconds) {
    runPosted();
    if (!clock_->isManual()) {
        runOnce();
        return;
    }
    auto& mc = static_cast<ManualClock&>(*clock_);
    double target = mc.now() + std::max(seconds, 0.0);
    fireDueTimers(target);
    mc.set(std::max(mc.now(), target));
    runPosted();
}

void RunLoop::beginWork() { ++work_; }

void RunLoop::endWork() {
    --work_;
    bool sleeping;
    {
        std::lock_guard<std::mutex> lock(mu_);
        ++worksEnded_;  // a wait for idleness sees it at once, even with nothing posted
        sleeping = waiterSleeping_ && !isMainThread();
    }
    cv_.notify_all();
    if (sleeping) wakeWaiter();
}

bool RunLoop::waitIdle(double realTimeout) {
    return runUntil(
        [this] {
            if (work_.load() > 0) return false;
            std::lock_guard<std::mutex> lock(mu_);
            if (!tasks_.empty()) return false;
            if (!clock_->isManual() && nextFireDate() <= now()) return false;
            return true;
        },
        realTimeout);
}

void RunLoop::reset() {
    // What goes may hold screens whose destructors post or schedule again:
    // everything is taken out first and let go outside the lock, a few rounds
    // at most.
    for (int round = 0; round < 8; ++round) {
        TaskList tasks;
        {
            std::lock_guard<std::mutex> lock(mu_);
            tasks.swap(tasks_);
            pending_.store(0, std::memory_order_release);
        }
        std::vector<std::shared_ptr<Timer>> timers;
        timers.swap(timers_);
        if (tasks.empty() && timers.empty()) break;
        for (auto& t : timers) t->invalidate();
    }
    stop_ = false;
    mainThread_ = std::this_thread::get_id();
}

size_t RunLoop::timerCount() const {
    size_t n = 0;
    for (const auto& t : timers_)
        if (t->valid_) ++n;
    return n;
}

}  // namespace plat

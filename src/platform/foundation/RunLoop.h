#pragma once
// The main thread's run loop: posted tasks, one-shot and repeating timers, and
// an injectable clock. The program uses the steady clock; tests use a manual
// clock that moves only when advanced, so timed behaviour needs no sleeping.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace plat {

// A fire date far in the future: a timer set to it is paused.
inline constexpr double kDistantFuture = 1e300;

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic seconds; timers and animations run on this.
    virtual double now() const = 0;
    // Seconds since 1970 (UTC); what dates and "the current time" read.
    virtual double wallNow() const = 0;
    virtual bool isManual() const { return false; }
};

class SteadyClock : public Clock {
public:
    double now() const override;
    double wallNow() const override;
};

// Starts at 0 (wall time: the real time when made, or the one given) and moves
// only through RunLoop::advance.
class ManualClock : public Clock {
public:
    ManualClock();
    explicit ManualClock(double wallStart);
    double now() const override { return t_.load(); }
    double wallNow() const override { return wall0_ + t_.load(); }
    bool isManual() const override { return true; }
    void set(double t) { t_.store(t); }
    void setWall(double wallSeconds) { wall0_ = wallSeconds - t_.load(); }

private:
    std::atomic<double> t_{0};
    double wall0_;
};

class RunLoop;

// Something that can sleep on its own events in place of the loop's idle sleep
// (the HTTP client while requests run: the answer then wakes the main thread
// directly, with no hand-over through another thread).
class IdleWaiter {
public:
    virtual ~IdleWaiter() = default;
    // On the main thread: whether wait() would take the sleep now.
    virtual bool wantsToWait() = 0;
    // On the main thread: returns on its own events, after wake(), or at until.
    virtual void wait(std::chrono::steady_clock::time_point until) = 0;
    // Any thread: ends a wait() under way, or the next one at once.
    virtual void wake() = 0;
};

class Timer {
public:
    using Callback = std::function<void(Timer&)>;
    void invalidate();
    bool isValid() const { return valid_; }
    double fireDate() const { return fireDate_; }
    // kDistantFuture pauses; any other date resumes.
    void setFireDate(double t) { fireDate_ = t; }
    double interval() const { return interval_; }
    bool repeats() const { return repeats_; }
    // Runs the callback now; a one-shot timer is then invalid.
    void fire();

private:
    friend class RunLoop;
    Timer(double interval, bool repeats, Callback cb, uint64_t seq)
        : interval_(interval), repeats_(repeats), cb_(std::move(cb)), seq_(seq) {}
    double interval_;
    bool repeats_;
    Callback cb_;
    uint64_t seq_;
    double fireDate_ = 0;
    bool valid_ = true;
};

class RunLoop {
public:
    static RunLoop& main();

    void setClock(std::shared_ptr<Clock> clock);
    Clock& clock() const { return *clock_; }
    double now() const { return clock_->now(); }

    // Thread-safe: runs the task on the main thread at the next turn, never inline.
    void post(std::function<void()> task);

    // The loop keeps the timer until it is invalidated (or a one-shot fires).
    std::shared_ptr<Timer> scheduleTimer(double interval, bool repeats, Timer::Callback cb);
    // A one-shot call after a delay on the run loop's clock.
    std::shared_ptr<Timer> after(double seconds, std::function<void()> fn);

    // One turn: posted tasks, then timers due at the current time. Returns how
    // many callbacks ran.
    size_t runOnce();
    // Turns until done() holds, waiting for tasks posted by other threads, at
    // most realTimeout seconds of real time. True when done() held.
    bool runUntil(const std::function<bool()>& done, double realTimeout = 10);
    // The program's loop: runs until stop().
    void run();
    void stop();

    // Manual clock only: moves time forward, firing every timer that falls due,
    // in order of fire date, each with the clock set to its fire date.
    void advance(double seconds);

    // Work in flight elsewhere (a request on a worker thread) whose result will be posted.
    void beginWork();
    void endWork();
    int workInFlight() const { return work_.load(); }
    // Runs until no work is in flight and no task is waiting (and, with the
    // steady clock, no timer is due). False on real-time timeout.
    bool waitIdle(double realTimeout = 30);

    // The waiter is never destroyed while the loop may call it.
    void setIdleWaiter(IdleWaiter* waiter) { waiter_.store(waiter); }
    IdleWaiter* idleWaiter() const { return waiter_.load(); }
    // Whether a task is waiting to run; any thread.
    bool hasPosted() const { return pending_.load(std::memory_order_acquire) > 0; }

    // Called on the posting thread after a task comes from another thread,
    // so a loop sleeping elsewhere (the window's event wait) wakes for it.
    void setWakeHandler(std::function<void()> handler);
    // Seconds until there is something to run: 0 with a task waiting, else
    // until the next timer's date (paused ones do not count); negative when
    // nothing is scheduled at all.
    double secondsUntilWork() const;

    // Called on the main thread at the end of every turn, before the loop
    // looks whether it is idle (work it starts then counts); kept across
    // reset(). For checks that depend on what the last turn changed.
    void addTurnObserver(std::function<void()> observer);

    // Forget every task and timer; tests call this between cases.
    void reset();
    bool isMainThread() const { return std::this_thread::get_id() == mainThread_; }
    void adoptCurrentThread() { mainThread_ = std::this_thread::get_id(); }
    size_t timerCount() const;

private:
    RunLoop();
    size_t runPosted();
    size_t fireDueTimers(double upTo);
    std::shared_ptr<Timer> nextTimer(double upTo) const;
    double nextFireDate() const;

    std::shared_ptr<Clock> clock_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    using TaskList = std::vector<std::function<void()>>;
    TaskList tasks_;
    TaskList spare_;  // under mu_: a run batch's storage, kept for the next posts
    std::vector<std::shared_ptr<Timer>> timers_;
    std::vector<std::function<void()>> turnObservers_;  // main thread only
    uint64_t seq_ = 0;
    std::atomic<int> work_{0};
    std::atomic<bool> stop_{false};
    std::atomic<size_t> pending_{0};  // tasks_.size(), readable without the lock
    std::atomic<IdleWaiter*> waiter_{nullptr};
    std::shared_ptr<std::function<void()>> wake_;  // under mu_
    bool waiterSleeping_ = false;     // under mu_
    uint64_t worksEnded_ = 0;         // under mu_
    void wakeWaiter();
    std::thread::id mainThread_;
};

}  // namespace plat

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"

using namespace plat;

namespace {
struct ManualLoop : ::testing::Test {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    void SetUp() override {
        RunLoop::main().reset();
        RunLoop::main().setClock(clock);
    }
    void TearDown() override {
        RunLoop::main().reset();
        RunLoop::main().setClock(nullptr);
    }
};
}  // namespace

TEST_F(ManualLoop, PostedTasksNeverRunInline) {
    int n = 0;
    RunLoop::main().post([&] { ++n; });
    EXPECT_EQ(n, 0);
    RunLoop::main().runOnce();
    EXPECT_EQ(n, 1);
}

// A pass runs what was posted before it; what its tasks post, and what a
// task posts from its destructor once the pass lets it go, waits for the next
// pass, in the order posted. A
// task that turns the loop itself (a modal wait) runs the later posts there.
TEST_F(ManualLoop, PostsMadeDuringAPassRunInTheNextInOrder) {
    auto& loop = RunLoop::main();
    std::vector<std::string> ran;
    struct PostsWhenGone {
        std::vector<std::string>* ran;
        explicit PostsWhenGone(std::vector<std::string>* r) : ran(r) {}
        ~PostsWhenGone() {
            auto* r = ran;
            RunLoop::main().post([r] { r->push_back("from a destructor"); });
        }
    };
    auto token = std::make_shared<PostsWhenGone>(&ran);
    loop.post([&, token] {
        ran.push_back("a");
        loop.post([&] { ran.push_back("posted by a"); });
    });
    token.reset();
    loop.post([&] {
        ran.push_back("b");
        loop.post([&] { ran.push_back("posted by b"); });
    });
    EXPECT_EQ(loop.runOnce(), 2u);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(loop.runOnce(), 3u);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "posted by a", "posted by b", "from a destructor"}));

    ran.clear();
    loop.post([&] {
        loop.post([&] { ran.push_back("inner"); });
        loop.runOnce();
        ran.push_back("outer goes on");
    });
    loop.post([&] { ran.push_back("second of the outer pass"); });
    loop.runOnce();
    EXPECT_EQ(ran, (std::vector<std::string>{"inner", "outer goes on", "second of the outer pass"}));
    EXPECT_EQ(loop.runOnce(), 0u);
}

TEST_F(ManualLoop, AdvanceFiresDueTimersInDateOrderWithTheClockAtTheirDate) {
    std::vector<std::pair<int, double>> fired;
    auto& loop = RunLoop::main();
    loop.after(1.5, [&] { fired.push_back({15, loop.now()}); });
    loop.after(0.3, [&] {
        fired.push_back({3, loop.now()});
        // A timer scheduled from a callback that falls due inside the same advance.
        loop.after(0.3, [&] { fired.push_back({6, loop.now()}); });
    });
    loop.after(5, [&] { fired.push_back({50, loop.now()}); });
    loop.advance(1.0);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0].first, 3);
    EXPECT_DOUBLE_EQ(fired[0].second, 0.3);
    EXPECT_EQ(fired[1].first, 6);
    EXPECT_DOUBLE_EQ(fired[1].second, 0.6);
    EXPECT_DOUBLE_EQ(loop.now(), 1.0);
    loop.advance(0.5);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[2].first, 15);
}

TEST_F(ManualLoop, RepeatingTimerPausesAndResumes) {
    auto& loop = RunLoop::main();
    int ticks = 0;
    auto t = loop.scheduleTimer(1, true, [&](Timer&) { ++ticks; });
    loop.advance(3.5);
    EXPECT_EQ(ticks, 3);
    t->setFireDate(kDistantFuture);
    loop.advance(10);
    EXPECT_EQ(ticks, 3);
    t->setFireDate(loop.now() + 1);
    loop.advance(2);
    EXPECT_EQ(ticks, 5);
    t->invalidate();
    loop.advance(5);
    EXPECT_EQ(ticks, 5);
    EXPECT_EQ(loop.timerCount(), 0u);
}

TEST_F(ManualLoop, TimerCanInvalidateItselfAndOthers) {
    auto& loop = RunLoop::main();
    int a = 0, b = 0;
    std::shared_ptr<Timer> tb;
    auto ta = loop.scheduleTimer(1, true, [&](Timer& self) {
        if (++a == 2) self.invalidate();
        if (tb) tb->invalidate();
    });
    tb = loop.scheduleTimer(1, true, [&](Timer&) { ++b; });
    loop.advance(5);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 0);  // same fire date: the earlier-scheduled one runs first and cancels it
}

TEST_F(ManualLoop, RunUntilWaitsForWorkFromOtherThreads) {
    auto& loop = RunLoop::main();
    bool done = false;
    loop.beginWork();
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        loop.post([&] { done = true; });
        loop.endWork();
    });
    EXPECT_TRUE(loop.waitIdle(5));
    EXPECT_TRUE(done);
    worker.join();
}

TEST(RunLoopSteady, TimersFireOnRealTime) {
    auto& loop = RunLoop::main();
    loop.reset();
    loop.setClock(nullptr);
    bool fired = false;
    loop.after(0.01, [&] { fired = true; });
    EXPECT_TRUE(loop.runUntil([&] { return fired; }, 5));
    loop.reset();
}

namespace {
// Sleeps in place of the loop while armed, as the HTTP client does while its requests run.
struct FakeWaiter : IdleWaiter {
    std::mutex mu;
    std::condition_variable cv;
    bool armed = true, inWait = false, woken = false;
    int waits = 0, wakes = 0, endedByWake = 0;
    bool wantsToWait() override {
        std::lock_guard<std::mutex> lock(mu);
        return armed;
    }
    void wait(std::chrono::steady_clock::time_point until) override {
        std::unique_lock<std::mutex> lock(mu);
        ++waits;
        inWait = true;
        cv.notify_all();
        if (cv.wait_until(lock, until, [&] { return woken; })) ++endedByWake;
        woken = false;
        inWait = false;
    }
    void wake() override {
        std::lock_guard<std::mutex> lock(mu);
        ++wakes;
        woken = true;
        cv.notify_all();
    }
};
}  // namespace

TEST_F(ManualLoop, AnIdleWaiterTakesTheSleepAndAPostFromAnotherThreadWakesIt) {
    auto& loop = RunLoop::main();
    FakeWaiter waiter;
    IdleWaiter* before = loop.idleWaiter();
    loop.setIdleWaiter(&waiter);
    bool ran = false;
    std::thread poster([&] {
        {
            std::unique_lock<std::mutex> lock(waiter.mu);
            waiter.cv.wait(lock, [&] { return waiter.inWait; });
        }
        loop.post([&] { ran = true; });
    });
    EXPECT_TRUE(loop.runUntil([&] { return ran; }, 10));
    poster.join();
    EXPECT_GE(waiter.waits, 1);
    EXPECT_GE(waiter.wakes, 1);
    EXPECT_GE(waiter.endedByWake, 1);

    // Unarmed, the loop sleeps on its own: a post still ends the wait.
    {
        std::lock_guard<std::mutex> lock(waiter.mu);
        waiter.armed = false;
    }
    const int waitsBefore = waiter.waits;
    bool second = false;
    std::thread other([&] { loop.post([&] { second = true; }); });
    EXPECT_TRUE(loop.runUntil([&] { return second; }, 10));
    other.join();
    EXPECT_EQ(waiter.waits, waitsBefore);
    loop.setIdleWaiter(before);
}

// What a loop sleeping elsewhere (the window's event wait) is told: how long
// until work, paused timers not counted, and a wake for posts from other
// threads only.
TEST_F(ManualLoop, SecondsUntilWorkAndWakesForPostsFromOtherThreads) {
    auto& loop = RunLoop::main();
    loop.adoptCurrentThread();
    EXPECT_LT(loop.secondsUntilWork(), 0);
    auto t = loop.scheduleTimer(2.5, true, [](Timer&) {});
    EXPECT_DOUBLE_EQ(loop.secondsUntilWork(), 2.5);
    t->setFireDate(kDistantFuture);
    EXPECT_LT(loop.secondsUntilWork(), 0);
    t->setFireDate(clock->now() + 1);
    EXPECT_DOUBLE_EQ(loop.secondsUntilWork(), 1);

    std::atomic<int> wakes{0};
    loop.setWakeHandler([&] { ++wakes; });
    loop.post([] {});
    EXPECT_EQ(wakes.load(), 0);  // the main thread sees its own post
    EXPECT_EQ(loop.secondsUntilWork(), 0);
    loop.runOnce();
    std::thread([&] { loop.post([] {}); }).join();
    EXPECT_EQ(wakes.load(), 1);
    EXPECT_EQ(loop.secondsUntilWork(), 0);
    loop.setWakeHandler(nullptr);
    std::thread([&] { loop.post([] {}); }).join();
    EXPECT_EQ(wakes.load(), 1);
    loop.runOnce();
    t->invalidate();
}

// Once the wake handler is replaced, no thread is still inside the old one
// and none enters it later: what it wakes (a window) may go right after.
// Threads post all along while the handler is set and cleared many times.
TEST_F(ManualLoop, NoThreadIsStillInAWakeHandlerOnceItIsReplaced) {
    auto& loop = RunLoop::main();
    loop.adoptCurrentThread();
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0}, late{0};
    std::vector<std::thread> posters;
    for (int i = 0; i < 3; ++i)
        posters.emplace_back([&] {
            while (!stop) {
                loop.post([] {});
                std::this_thread::yield();
            }
        });
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (int round = 0; round < 300; ++round) {
        auto gone = std::make_shared<std::atomic<bool>>(false);
        loop.setWakeHandler([gone, &calls, &late] {
            ++calls;
            // A while inside, as a window's wake takes: any sight of it gone is too late.
            for (int spin = 0; spin < 2000; ++spin)
                if (gone->load()) {
                    ++late;
                    return;
                }
        });
        const int before = calls.load();
        while (calls.load() == before && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
        loop.setWakeHandler(nullptr);
        gone->store(true);
        loop.runOnce();
    }
    stop = true;
    for (auto& t : posters) t.join();
    loop.runOnce();
    EXPECT_GE(calls.load(), 300);
    EXPECT_EQ(late.load(), 0);
}

// A serial queue runs its jobs in order on one thread of its own; an idle
// wait covers the jobs and what they post back, and a queue that ends runs
// what it was given first.
TEST_F(ManualLoop, ASerialQueueRunsInOrderOffTheMainThreadAndIdleWaitsForIt) {
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::mutex mu;
    std::condition_variable cv;
    bool open = false;
    std::vector<int> shown;
    {
        DispatchQueue queue("test");
        // The first job holds the queue until the main thread lets it go.
        queue.async([&] {
            std::unique_lock<std::mutex> lock(mu);
            cv.wait(lock, [&] { return open; });
        });
        for (int i = 0; i < 5; ++i)
            queue.async([&, i] {
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
                RunLoop::main().post([&shown, i] { shown.push_back(i); });
            });
        RunLoop::main().runOnce();
        EXPECT_TRUE(shown.empty()) << "nothing has run yet";
        EXPECT_GT(RunLoop::main().workInFlight(), 0) << "the jobs count as work in flight";
        EXPECT_FALSE(RunLoop::main().waitIdle(0.05)) << "held: not idle";
        {
            std::lock_guard<std::mutex> lock(mu);
            open = true;
        }
        cv.notify_all();
        ASSERT_TRUE(RunLoop::main().waitIdle(5));
        EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4})) << "results come back in order, on the main thread";
        EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
        for (auto id : threads) {
            EXPECT_NE(id, std::this_thread::get_id());
            EXPECT_EQ(id, threads[0]) << "one thread";
        }
        // Given just before the queue ends: still run.
        queue.async([&] { order.push_back(5); });
    }
    EXPECT_EQ(order.back(), 5);
    EXPECT_EQ(RunLoop::main().workInFlight(), 0);
}

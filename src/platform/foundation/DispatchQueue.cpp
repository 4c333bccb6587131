#include "platform/foundation/DispatchQueue.h"

#include "platform/foundation/RunLoop.h"

namespace plat {

DispatchQueue::DispatchQueue(std::string label) : label_(std::move(label)), thread_([this] { loop(); }) {}

DispatchQueue::~DispatchQueue() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void DispatchQueue::async(std::function<void()> job) {
    if (!job) return;
    RunLoop::main().beginWork();
    {
        std::lock_guard<std::mutex> lock(mu_);
        jobs_.push_back(std::move(job));
    }
    cv_.notify_all();
}

void DispatchQueue::waitUntilDone() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return jobs_.empty() && !running_; });
}

void DispatchQueue::loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mu_);
            cv_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
            // What was given before the end still runs: each holds a count of work.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            running_ = true;
        }
        job();
        job = nullptr;
        {
            std::lock_guard<std::mutex> lock(mu_);
            running_ = false;
        }
        cv_.notify_all();
        // After the job: whatever it posted is already waiting on the run loop.
        RunLoop::main().endWork();
    }
}

}  // namespace plat

#pragma once
// A serial queue off the main thread: jobs run one after another, in the order
// given, on a thread of the queue's own. The main run loop counts every job
// as work in flight from the moment it is given until it has run, so a wait
// for idleness (the driver's idle) also waits for the queue and for what its
// jobs post back.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace plat {

class DispatchQueue {
public:
    explicit DispatchQueue(std::string label);
    // Runs what it was given, then ends its thread.
    ~DispatchQueue();
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    const std::string& label() const { return label_; }
    // Any thread; never runs the job inline.
    void async(std::function<void()> job);
    // Blocks until every job given so far has run (not from one of its jobs).
    void waitUntilDone();
    bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void loop();
    std::string label_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    bool running_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace plat

#pragma once
// Stand-in for the usage-statistics client: started once with the application
// key and version, told when a page (a screen class) begins and ends. It keeps
// what it was told, in order, so tests and the driver can read it back.

#include <map>
#include <string>
#include <vector>

namespace plat {

class Analytics {
public:
    static Analytics& shared();

    void start(const std::string& appKey, const std::string& version);
    void beginLogPageView(const std::string& pageName);
    void endLogPageView(const std::string& pageName);

    bool isStarted() const { return started_; }
    const std::string& appKey() const { return appKey_; }
    const std::string& version() const { return version_; }
    // "start:KEY:VERSION", "begin:Page", "end:Page", in call order.
    const std::vector<std::string>& log() const { return log_; }
    // Pages begun and not yet ended (a page may be open more than once).
    int openCount(const std::string& pageName) const;
    // Completed begin/end pairs of a page.
    int viewCount(const std::string& pageName) const;

    void reset();

private:
    Analytics() = default;
    bool started_ = false;
    std::string appKey_, version_;
    std::vector<std::string> log_;
    std::map<std::string, int> open_;
    std::map<std::string, int> views_;
};

}  // namespace plat

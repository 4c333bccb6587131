/*
 * Keeps usage-statistics calls in memory: start, begin and end each append to one log, and two
 * per-page counters match ends to begins.
 */
#include "platform/services/Analytics.h"

namespace plat {

Analytics& Analytics::shared() {
    static Analytics* a = new Analytics;  // never destroyed: see Application::shutdown
    return *a;
}

void Analytics::start(const std::string& appKey, const std::string& version) {
    started_ = true;
    appKey_ = appKey;
    version_ = version;
    log_.push_back("start:" + appKey + ":" + version);
}

void Analytics::beginLogPageView(const std::string& pageName) {
    // A new page counts from zero; begin, begin, end leaves one open and one view.
    ++open_[pageName];
    log_.push_back("begin:" + pageName);
}

void Analytics::endLogPageView(const std::string& pageName) {
    // An end without a begin is logged but counts nothing, as the real client ignores it.
    auto it = open_.find(pageName);
    // A fully ended page keeps its entry at zero, so the count is checked too and cannot go
    // negative.
    if (it != open_.end() && it->second > 0) {
        --it->second;
        ++views_[pageName];
    }
    log_.push_back("end:" + pageName);
}

int Analytics::openCount(const std::string& pageName) const {
    auto it = open_.find(pageName);
    return it == open_.end() ? 0 : it->second;
}

int Analytics::viewCount(const std::string& pageName) const {
    auto it = views_.find(pageName);
    return it == views_.end() ? 0 : it->second;
}

// Open pages are forgotten too: a late end adds no view unless its page begins again.
void Analytics::reset() {
    started_ = false;
    appKey_.clear();
    version_.clear();
    log_.clear();
    open_.clear();
    views_.clear();
}

}  // namespace plat

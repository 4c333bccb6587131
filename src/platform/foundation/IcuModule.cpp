/*
 * Opens the ICU module on the first call to icu() and hands the same function table to later
 * callers. The outcome is kept in one process-wide Loader, failure included, so a missing module
 * is looked for and reported once rather than on each call. A reset for tests clears that outcome,
 * and the next icu() loads again under the same mutex.
 */
#include "platform/foundation/IcuModule.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/SharedModule.h"

namespace plat {

namespace {

struct Loader {
    std::mutex mu;
    std::atomic<bool> tried{false};
    std::atomic<const GuideIcuTable*> table{nullptr};
    std::string pathOverride;
    // Every module opened stays loaded: handles made through it may outlive a reopen.
    std::vector<std::shared_ptr<SharedModule>> modules;
};

Loader& loader() {
    static Loader* l = new Loader;  // never destroyed: exit-time callers still find it
    return *l;
}

// Runs with l.mu held by icu(). The test override wins over the environment variable, which wins
// over the file beside the program; an empty variable counts as unset.
const GuideIcuTable* load(Loader& l) {
    std::string error;
    std::shared_ptr<SharedModule> module;
    const char* env = std::getenv("GUIDEAPP_ICU_MODULE");
    if (!l.pathOverride.empty()) module = SharedModule::open(l.pathOverride, error);
    else if (env && *env) module = SharedModule::open(env, error);
    else module = SharedModule::openBesideExecutable(kGuideIcuModuleFile, error);
    const GuideIcuTable* table = nullptr;
    if (module) {
        auto entry = module->function<const GuideIcuTable*(int)>(kGuideIcuEntry);
        table = entry ? entry(kGuideIcuVersion) : nullptr;
        // A shorter table would lack the last function pointers, and using them would read past
        // its end; a longer one is accepted.
        if (table && table->size < sizeof(GuideIcuTable)) table = nullptr;
        if (!table) error = module->path() + (entry ? " is of another version" : " has no entry");
        else l.modules.push_back(std::move(module));
    }
    if (!table)
        std::fprintf(stderr,
                     "guideapp: the text module is unavailable (%s): dates other than plain digits, patterns, "
                     "collation and transliteration will not work\n",
                     error.c_str());
    return table;
}

}  // namespace

const GuideIcuTable* icu() {
    Loader& l = loader();
    if (l.tried.load(std::memory_order_acquire)) return l.table.load(std::memory_order_acquire);
    std::lock_guard<std::mutex> lock(l.mu);
    if (!l.tried.load(std::memory_order_relaxed)) {
        // The table is stored before tried is set, so a thread that sees tried on the lock-free
        // path also sees the table.
        l.table.store(load(l), std::memory_order_release);
        l.tried.store(true, std::memory_order_release);
    }
    return l.table.load(std::memory_order_acquire);
}

void appendUtf16Sink(void* context, const char16_t* text, int32_t length) {
    if (text && length > 0) static_cast<std::u16string*>(context)->append(text, size_t(length));
}

void appendUtf8Sink(void* context, const char* text, int32_t length) {
    if (text && length > 0) static_cast<std::string*>(context)->append(text, size_t(length));
}

void reopenIcuModuleForTesting(const std::string& path) {
    Loader& l = loader();
    std::lock_guard<std::mutex> lock(l.mu);
    l.pathOverride = path;
    l.table.store(nullptr, std::memory_order_release);
    l.tried.store(false, std::memory_order_release);
}

}  // namespace plat

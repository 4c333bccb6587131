#include <algorithm>
#include <deque>
#include <map>
#include <string>

#include "SampleModule.h"

namespace sample {

namespace {

// The chat's one path: the daily note that a traveller talked with a guide.
class ChatModule : public SampleModule {
public:
    explicit ChatModule(const ModuleContext& ctx) : ctx_(ctx) {}
    std::optional<ModuleReply> handle(ModuleCall& c) override {
        if (c.path != "/hx/upHxMessage") return std::nullopt;
        if (c.badPlainText || !c.hasArg("s_uid")) return moduleBadArgs();
        if (!c.signedIn()) return moduleNoSession();
        const std::string guide = c.arg("s_uid");
        if (guide.size() > kMaxUid) return moduleBadArgs();
        // Kept in memory for the run: the latest guides of each account, a guide told again moving up.
        auto& mine = reported_[c.uid];
        mine.erase(std::remove(mine.begin(), mine.end(), guide), mine.end());
        mine.push_back(guide);
        while (mine.size() > kMaxPerAccount) mine.pop_front();
        return moduleOk();
    }

    size_t keptFor(const std::string& uid) const override {
        auto it = reported_.find(uid);
        return it == reported_.end() ? 0 : it->second.size();
    }

    static constexpr size_t kMaxPerAccount = 200, kMaxUid = 32;

private:
    ModuleContext ctx_;
    std::map<std::string, std::deque<std::string>> reported_;  // account -> guides talked with
};

}  // namespace

std::unique_ptr<SampleModule> makeChatModule(const ModuleContext& ctx) { return std::make_unique<ChatModule>(ctx); }

}  // namespace sample

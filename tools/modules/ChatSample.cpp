#include <set>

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
        reported_[c.uid].insert(c.arg("s_uid"));
        return moduleOk();
    }

private:
    ModuleContext ctx_;
    std::map<std::string, std::set<std::string>> reported_;  // account -> guides talked with
};

}  // namespace

std::unique_ptr<SampleModule> makeChatModule(const ModuleContext& ctx) { return std::make_unique<ChatModule>(ctx); }

}  // namespace sample

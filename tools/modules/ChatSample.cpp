#include <string>
#include <vector>

#include "SampleModule.h"

namespace sample {

namespace {

using plat::Value;

// The chat's one path: the daily note that a traveller talked with a guide,
// kept in the world's store (SampleWorld::talkedWith).
class ChatModule : public SampleModule {
public:
    explicit ChatModule(const ModuleContext& ctx) : ctx_(ctx) {}
    std::optional<ModuleReply> handle(ModuleCall& c) override {
        if (c.path != "/hx/upHxMessage") return std::nullopt;
        if (c.badPlainText || !c.hasArg("s_uid")) return moduleBadArgs();
        if (!c.signedIn()) return moduleNoSession();
        const std::string guide = c.arg("s_uid");
        if (guide.size() > kMaxUid) return moduleBadArgs();
        // The latest guides of each account, a guide told again moving up:
        // each note a record of its own, the newest made last.
        SampleWorld& w = *ctx_.world;
        std::vector<std::string> before;
        for (const Value* t : w.ownedBy(w.talkedWith, c.uid))
            if ((*t)["guide"].stringValue() == guide) before.push_back((*t)["id"].stringValue());
        for (const auto& id : before) w.talkedWith.erase(id);
        w.addOwnedNewest(w.talkedWith, "talkedWith", c.uid, Value::object({{"guide", guide}}), kMaxPerAccount);
        return moduleOk();
    }

    size_t keptFor(const std::string& uid) const override { return ctx_.world->ownedBy(ctx_.world->talkedWith, uid).size(); }

    static constexpr size_t kMaxPerAccount = 200, kMaxUid = 32;

private:
    ModuleContext ctx_;
};

}  // namespace

std::unique_ptr<SampleModule> makeChatModule(const ModuleContext& ctx) { return std::make_unique<ChatModule>(ctx); }

}  // namespace sample

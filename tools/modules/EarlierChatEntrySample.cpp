#include "SampleModule.h"

namespace sample {

namespace {

class EarlierChatEntryModule : public SampleModule {
public:
    explicit EarlierChatEntryModule(const ModuleContext& ctx) : ctx_(ctx) {}
    std::optional<ModuleReply> handle(ModuleCall& call) override { return std::nullopt; }

private:
    ModuleContext ctx_;
};

}  // namespace

std::unique_ptr<SampleModule> makeEarlierChatEntryModule(const ModuleContext& ctx) {
    return std::make_unique<EarlierChatEntryModule>(ctx);
}

}  // namespace sample

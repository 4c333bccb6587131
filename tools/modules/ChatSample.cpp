#include "SampleModule.h"

namespace sample {

namespace {

class ChatModule : public SampleModule {
public:
    explicit ChatModule(const ModuleContext& ctx) : ctx_(ctx) {}
    std::optional<ModuleReply> handle(ModuleCall&) override { return std::nullopt; }

private:
    ModuleContext ctx_;
};

}  // namespace

std::unique_ptr<SampleModule> makeChatModule(const ModuleContext& ctx) { return std::make_unique<ChatModule>(ctx); }

}  // namespace sample

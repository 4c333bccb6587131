#include "SampleModule.h"

namespace sample {

namespace {

class EarlierOrdersModule : public SampleModule {
public:
    explicit EarlierOrdersModule(const ModuleContext& ctx) : ctx_(ctx) {}
    std::optional<ModuleReply> handle(ModuleCall& call) override { return std::nullopt; }

private:
    ModuleContext ctx_;
};

}  // namespace

std::unique_ptr<SampleModule> makeEarlierOrdersModule(const ModuleContext& ctx) {
    return std::make_unique<EarlierOrdersModule>(ctx);
}

}  // namespace sample

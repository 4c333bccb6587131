#include "SampleModule.h"

namespace sample {

namespace {

class EarlierProfileModule : public SampleModule {
public:
    explicit EarlierProfileModule(const ModuleContext& ctx) : ctx_(ctx) {}
    std::optional<ModuleReply> handle(ModuleCall& call) override { return std::nullopt; }

private:
    ModuleContext ctx_;
};

}  // namespace

std::unique_ptr<SampleModule> makeEarlierProfileModule(const ModuleContext& ctx) {
    return std::make_unique<EarlierProfileModule>(ctx);
}

}  // namespace sample

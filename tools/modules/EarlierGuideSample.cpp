#include "SampleModule.h"

namespace sample {

namespace {

class EarlierGuideModule : public SampleModule {
public:
    explicit EarlierGuideModule(const ModuleContext& ctx) : ctx_(ctx) {}
    std::optional<ModuleReply> handle(ModuleCall& call) override { return std::nullopt; }

private:
    ModuleContext ctx_;
};

}  // namespace

std::unique_ptr<SampleModule> makeEarlierGuideModule(const ModuleContext& ctx) {
    return std::make_unique<EarlierGuideModule>(ctx);
}

}  // namespace sample

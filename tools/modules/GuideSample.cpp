#include "SampleModule.h"

namespace sample {

namespace {

class GuideModule : public SampleModule {
public:
    explicit GuideModule(const ModuleContext& ctx) : ctx_(ctx) {}
    std::optional<ModuleReply> handle(ModuleCall&) override { return std::nullopt; }

private:
    ModuleContext ctx_;
};

}  // namespace

std::unique_ptr<SampleModule> makeGuideModule(const ModuleContext& ctx) { return std::make_unique<GuideModule>(ctx); }

}  // namespace sample

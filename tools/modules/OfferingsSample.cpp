#include "SampleModule.h"

namespace sample {

namespace {

class OfferingsModule : public SampleModule {
public:
    explicit OfferingsModule(const ModuleContext& ctx) : ctx_(ctx) {}
    std::optional<ModuleReply> handle(ModuleCall&) override { return std::nullopt; }

private:
    ModuleContext ctx_;
};

}  // namespace

std::unique_ptr<SampleModule> makeOfferingsModule(const ModuleContext& ctx) { return std::make_unique<OfferingsModule>(ctx); }

}  // namespace sample

#include "SampleModule.h"

namespace sample {

namespace {

class EarlierBookingModule : public SampleModule {
public:
    explicit EarlierBookingModule(const ModuleContext& ctx) : ctx_(ctx) {}
    std::optional<ModuleReply> handle(ModuleCall& call) override { return std::nullopt; }

private:
    ModuleContext ctx_;
};

}  // namespace

std::unique_ptr<SampleModule> makeEarlierBookingModule(const ModuleContext& ctx) {
    return std::make_unique<EarlierBookingModule>(ctx);
}

}  // namespace sample

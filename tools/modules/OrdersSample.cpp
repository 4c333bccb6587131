#include "SampleModule.h"

namespace sample {

namespace {

class OrdersModule : public SampleModule {
public:
    explicit OrdersModule(const ModuleContext& ctx) : ctx_(ctx) {}
    std::optional<ModuleReply> handle(ModuleCall&) override { return std::nullopt; }

private:
    ModuleContext ctx_;
};

}  // namespace

std::unique_ptr<SampleModule> makeOrdersModule(const ModuleContext& ctx) { return std::make_unique<OrdersModule>(ctx); }

}  // namespace sample

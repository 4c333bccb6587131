#include "SampleModule.h"

namespace sample {

namespace {

class BookingModule : public SampleModule {
public:
    explicit BookingModule(const ModuleContext& ctx) : ctx_(ctx) {}
    std::optional<ModuleReply> handle(ModuleCall&) override { return std::nullopt; }

private:
    ModuleContext ctx_;
};

}  // namespace

std::unique_ptr<SampleModule> makeBookingModule(const ModuleContext& ctx) { return std::make_unique<BookingModule>(ctx); }

}  // namespace sample

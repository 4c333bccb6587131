/*
 * A module that claims no path: every call gets an empty result, and the context it is built with
 * is kept but not read.
 */
#include "SampleModule.h"

namespace sample {

namespace {

class EarlierAccountModule : public SampleModule {
public:
    explicit EarlierAccountModule(const ModuleContext& ctx) : ctx_(ctx) {}
    // Empty means "not this module's path", unlike a failure reply, which is an answer.
    std::optional<ModuleReply> handle(ModuleCall& call) override { return std::nullopt; }

private:
    ModuleContext ctx_;
};

}  // namespace

std::unique_ptr<SampleModule> makeEarlierAccountModule(const ModuleContext& ctx) {
    return std::make_unique<EarlierAccountModule>(ctx);
}

}  // namespace sample

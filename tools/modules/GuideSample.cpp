#include <cctype>

#include "SampleModule.h"

namespace sample {

namespace {

using plat::Value;

// The guide's own paths: applying, the service cities, the data's completeness.
class GuideModule : public SampleModule {
public:
    explicit GuideModule(const ModuleContext& ctx) : ctx_(ctx) {
        // The picker lists cities under the initial of their English name.
        for (const auto& city : ctx_.data->cities.items()) {
            Value row = city;
            const std::string en = city["area_en"].stringValue();
            row.set("area_index", std::string(1, en.empty() ? '#' : char(std::toupper(static_cast<unsigned char>(en[0])))));
            cities_.push(row);
        }
    }

    std::optional<ModuleReply> handle(ModuleCall& c) override {
        if (c.path == "/area/getCitys") return moduleOk(cities_);
        if (c.path == "/personal/savewapuser") return apply(c);
        if (c.path == "/Guide15/Guide15Completed") return completeness(c);
        return std::nullopt;
    }

private:
    ModuleReply apply(ModuleCall& c) {
        if (c.badPlainText) return moduleBadArgs();
        if (!c.signedIn()) return moduleNoSession();
        for (const char* key : {"realPic", "idcard", "area_city", "realName", "card_num", "major", "weixin"})
            if (c.arg(key).empty()) return moduleBadArgs();
        // Under review until someone at the service decides.
        c.user->set("guide_status", "12");
        return moduleOk();
    }

    ModuleReply completeness(ModuleCall& c) {
        if (!c.signedIn()) return moduleNoSession();
        const std::string status = (*c.user)["guide_status"].stringValue();
        if (status == "10" || status == "12") return moduleFail("0001", "你还不是向导");
        // Name, phone, city, photo, introduction and tags are what the sample guide has.
        return moduleOk(Value(0.8));
    }

    ModuleContext ctx_;
    Value cities_ = Value::array();
};

}  // namespace

std::unique_ptr<SampleModule> makeGuideModule(const ModuleContext& ctx) { return std::make_unique<GuideModule>(ctx); }

}  // namespace sample

#include "SampleModule.h"

#include "pages/PageKit.h"
#include "platform/foundation/Text.h"

namespace sample {

ModuleReply moduleEnvelope(const char* code, const char* msg, const plat::Value* body) {
    plat::Value v = plat::Value::object({{"errCode", code}, {"msg", msg}});
    if (body) v.set("respBody", *body);
    return {200, "application/json; charset=utf-8", v.toJson()};
}

ModuleReply moduleHtml(const std::string& html) { return {200, "text/html; charset=utf-8", html}; }

std::optional<ModuleReply> refuseOverLong(const std::string& text, const TextLimit& limit) {
    if (plat::utf16Length(text) <= limit.most) return std::nullopt;
    const std::string msg = std::string(limit.name) + "不能超过" + std::to_string(limit.most) + "个字";
    return moduleFail("0001", msg.c_str());
}

std::optional<ModuleReply> refuseOverLong(const plat::Value& args, std::initializer_list<TextLimit> limits) {
    for (const auto& l : limits)
        if (auto refused = refuseOverLong(args[l.key].stringValue(), l)) return refused;
    return std::nullopt;
}

std::string htmlEscape(std::string_view text) { return pages::escape(text); }

}  // namespace sample

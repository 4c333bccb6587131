#include "SampleModule.h"

#include <set>

#include "pages/PageKit.h"
#include "platform/foundation/Dates.h"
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

std::optional<ModuleReply> refuseBookedDays(const std::vector<std::string>& days, double now) {
    const std::string first = plat::formatDate(now, "yyyyMMdd");
    const std::string last = plat::formatDate(plat::addDays(now, int(kBookingCalendarDays) - 1), "yyyyMMdd");
    std::set<std::string> seen;
    for (const auto& d : days) {
        if (d.size() != 8 || !plat::parseDate(d, "yyyyMMdd")) return moduleBadArgs();
        if (d < first || d > last) return moduleFail("0001", "出行日期不在可预订的日期内");
        if (!seen.insert(d).second) return moduleFail("0001", "出行日期重复");
    }
    return std::nullopt;
}

std::optional<ModuleReply> refuseBookedDays(const plat::Value& days, double now) {
    if (!days.isArray()) return moduleBadArgs();
    std::vector<std::string> keys;
    for (const auto& d : days.items()) keys.push_back(d.stringValue());
    return refuseBookedDays(keys, now);
}

std::string htmlEscape(std::string_view text) { return pages::escape(text); }

}  // namespace sample

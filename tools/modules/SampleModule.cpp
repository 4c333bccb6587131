#include "SampleModule.h"

namespace sample {

ModuleReply moduleEnvelope(const char* code, const char* msg, const plat::Value* body) {
    plat::Value v = plat::Value::object({{"errCode", code}, {"msg", msg}});
    if (body) v.set("respBody", *body);
    return {200, "application/json; charset=utf-8", v.toJson()};
}

ModuleReply moduleHtml(const std::string& html) { return {200, "text/html; charset=utf-8", html}; }

std::string htmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace sample

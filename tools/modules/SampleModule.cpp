#include "SampleModule.h"

#include "pages/PageKit.h"

namespace sample {

ModuleReply moduleEnvelope(const char* code, const char* msg, const plat::Value* body) {
    plat::Value v = plat::Value::object({{"errCode", code}, {"msg", msg}});
    if (body) v.set("respBody", *body);
    return {200, "application/json; charset=utf-8", v.toJson()};
}

ModuleReply moduleHtml(const std::string& html) { return {200, "text/html; charset=utf-8", html}; }

std::string htmlEscape(std::string_view text) { return pages::escape(text); }

}  // namespace sample

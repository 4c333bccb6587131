// The guide's offerings on the sample server: the schedule's busy and order
// days, the guide's services with their list page, and the price-rule page.

#include <ctime>
#include <map>

#include "SampleModule.h"
#include "platform/foundation/Text.h"

namespace sample {

namespace {

using plat::Value;

std::string dayText(int offsetDays) {
    std::time_t t = std::time(nullptr) + std::time_t(offsetDays) * 86400;
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

std::string htmlEscape(const std::string& s) {
    std::string out;
    for (char ch : s) {
        switch (ch) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += ch;
        }
    }
    return out;
}

std::vector<std::string> splitComma(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = s.find(',', start);
        if (end == std::string::npos) end = s.size();
        if (end > start) out.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

const char* kPageHead =
    "<!DOCTYPE html><html><head><meta charset='utf-8'>"
    "<meta name='viewport' content='width=device-width,initial-scale=1'>"
    "<style>body{margin:0;font-family:sans-serif;background:#efefef;color:#333}"
    ".row{display:block;background:#fff;margin:10px 0 0;padding:12px 14px;border-top:1px solid #d8d8d8;"
    "border-bottom:1px solid #d8d8d8;text-decoration:none;color:#333}"
    ".row b{font-size:16px}.row p{margin:4px 0 0;color:#999;font-size:13px}"
    ".tag{float:right;color:#009cff;font-size:13px}.empty{padding:40px;text-align:center;color:#999}"
    "label{display:block;margin:12px 14px 4px;color:#666;font-size:14px}"
    "input{box-sizing:border-box;width:calc(100% - 28px);margin:0 14px;padding:10px;font-size:15px;"
    "border:1px solid #d8d8d8;border-radius:4px}</style>"
    "<script>function call(c,a){location.href='objc://'+c+'?/?'+encodeURIComponent(a||'');}</script>"
    "</head><body>";

class OfferingsModule : public SampleModule {
public:
    explicit OfferingsModule(const ModuleContext& ctx) : ctx_(ctx) {}

    std::optional<ModuleReply> handle(ModuleCall& c) override {
        if (c.path == "/personal/disbookdate") return busyDays(c);
        if (c.path == "/personal/setbookdate") return setBusyDays(c);
        if (c.path == "/service15/jsp/guide/list") return serviceListPage(c);
        if (c.path == "/service15/detail") return serviceDetail(c);
        if (c.path == "/service15/addService") return saveService(c, true);
        if (c.path == "/service15/updateService") return saveService(c, false);
        if (c.path == "/pages/wap/page/app/guide-rule-price.jsp") return pricePage();
        return std::nullopt;
    }

private:
    // ---- schedule ----
    Value& days(const std::string& uid) {
        auto it = busy_.find(uid);
        if (it == busy_.end()) {
            // A fresh guide has two busy days ahead and two order days.
            Value d = Value::object({{"busy", Value::array({dayText(3), dayText(9)})},
                                     {"orders", Value::array({dayText(5), dayText(6)})}});
            it = busy_.emplace(uid, d).first;
        }
        return it->second;
    }

    ModuleReply busyDays(ModuleCall& c) {
        const std::string uid = c.arg("serve_uid");
        if (uid.empty()) return moduleBadArgs();
        Value list = Value::array();
        Value& d = days(uid);
        for (const auto& o : d["orders"].items()) list.push(Value::object({{"user_date", o}, {"type", "0"}}));
        for (const auto& b : d["busy"].items()) list.push(Value::object({{"user_date", b}, {"type", "1"}}));
        return moduleOk(list);
    }

    ModuleReply setBusyDays(ModuleCall& c) {
        if (!c.signedIn()) return moduleNoSession();
        Value busy = Value::array();
        for (const auto& key : splitComma(c.arg("dates"))) {
            if (key.size() != 8) return moduleBadArgs();
            busy.push(key.substr(0, 4) + "-" + key.substr(4, 2) + "-" + key.substr(6, 2));
        }
        days(c.uid).set("busy", busy);
        return moduleOk();
    }

    // ---- services ----
    static const char* typeName(const std::string& type) {
        static const std::map<std::string, const char*> names{{"1", "美食"},     {"2", "住宿"},     {"41", "徒步接机"},
                                                              {"42", "徒步送机"}, {"43", "带车接机"}, {"44", "带车送机"},
                                                              {"51", "徒步陪游"}, {"52", "带车陪游"}};
        auto it = names.find(type);
        return it == names.end() ? "服务" : it->second;
    }

    std::string picture(const std::string& nameOrAddress) const {
        if (nameOrAddress.rfind("http", 0) == 0) return nameOrAddress;
        return ctx_.host + "/pic/upload/" + nameOrAddress;
    }

    Value& services(const std::string& uid) {
        auto it = services_.find(uid);
        if (it == services_.end()) {
            const std::string pic = ctx_.host + "/pic/service/g" + uid + "_";
            const std::string rule = R"({"price":["200","360","480"]})";
            Value list = Value::array();
            auto add = [&](const char* id, const char* type, const char* title, const char* content,
                           const std::string& imgs, const std::string& price) {
                list.push(Value::object({{"id", id},
                                         {"service_TYPE", type},
                                         {"service_TITLE", title},
                                         {"service_CONTENT", content},
                                         {"service_IMG", imgs},
                                         {"setprice", price},
                                         {"status", "1"}}));
            };
            add("301", "41", "徒步接机", "机场到达厅举牌接机", "", rule);
            add("302", "43", "带车接机", "七座商务车接机送到酒店", pic + "car1.jpg," + pic + "car2.jpg", rule);
            add("303", "51", "徒步陪游", "市区步行陪同讲解", pic + "walk1.jpg", "");
            add("304", "1", "京都怀石料理", "带你吃地道的怀石料理", pic + "food1.jpg", "");
            it = services_.emplace(uid, list).first;
        }
        return it->second;
    }

    Value* service(const std::string& uid, const std::string& id) {
        for (auto& s : services(uid).mutableItems())
            if (s["id"].stringValue() == id) return &s;
        return nullptr;
    }

    ModuleReply serviceListPage(ModuleCall& c) {
        auto q = c.query.find("guide_id");
        const std::string uid = q == c.query.end() ? "" : q->second;
        std::string html = kPageHead;
        html += "<script>call('loadCompleted','');</script>";
        const Value& list = services(uid);
        if (list.count() == 0) html += "<div class='empty'>还没有服务，点右上角新增服务</div>";
        for (const auto& s : list.items()) {
            const std::string arg =
                Value::object({{"id", s["id"]}, {"status", s["status"]}}).toJson();
            html += "<a class='row' href='#' onclick=\"call('sendDataFromClient','" + htmlEscape(arg) +
                    "');return false;\"><span class='tag'>" + htmlEscape(typeName(s["service_TYPE"].stringValue())) +
                    "</span><b>" + htmlEscape(s["service_TITLE"].stringValue()) + "</b><p>" +
                    htmlEscape(s["service_CONTENT"].stringValue()) + "</p></a>";
        }
        html += "</body></html>";
        return moduleHtml(html);
    }

    ModuleReply serviceDetail(ModuleCall& c) {
        if (!c.signedIn()) return moduleNoSession();
        auto q = c.query.find("service_id");
        Value* s = q == c.query.end() ? nullptr : service(c.uid, q->second);
        if (!s) return moduleFail("0002", "服务不存在");
        return moduleOk(*s);
    }

    ModuleReply saveService(ModuleCall& c, bool add) {
        if (!c.signedIn()) return moduleNoSession();
        if (c.badPlainText) return moduleBadArgs();
        const std::string title = c.arg("serviceTitle"), type = c.arg("serviceType");
        if (title.empty() || type.empty()) return moduleBadArgs();
        std::string imgs;
        for (const auto& p : splitComma(c.arg("serviceImg"))) imgs += (imgs.empty() ? "" : ",") + picture(p);
        Value* s = nullptr;
        if (add) {
            services(c.uid).push(Value::object({{"id", std::to_string(400 + ++counter_)}, {"status", "1"}}));
            s = &services(c.uid).mutableItems().back();
        } else {
            s = service(c.uid, c.arg("serviceId"));
            if (!s) return moduleFail("0002", "服务不存在");
        }
        s->set("service_TYPE", type);
        s->set("service_TITLE", title);
        s->set("service_CONTENT", c.arg("serviceContent"));
        s->set("service_IMG", imgs);
        if (c.hasArg("price")) s->set("setprice", c.arg("price"));
        return moduleOk();
    }

    // ---- price rule page ----
    ModuleReply pricePage() {
        std::string html = kPageHead;
        html +=
            "<label>1人价格（元）</label><input id='p1' inputmode='numeric'>"
            "<label>2人价格（元）</label><input id='p2' inputmode='numeric'>"
            "<label>3人价格（元）</label><input id='p3' inputmode='numeric'>"
            "<script>var WAP={guideRulePriceHTML:function(t){try{var r=JSON.parse(t);var p=r.price||[];"
            "for(var i=0;i<3;i++)document.getElementById('p'+(i+1)).value=p[i]||'';}catch(e){}},"
            "guideRulePriceSubmit:function(){var p=[];for(var i=1;i<=3;i++){var v=document.getElementById('p'+i)"
            ".value.trim();if(!v){call('showToast','请填写'+i+'人价格');return;}p.push(v);}"
            "call('sendDataFromClient',JSON.stringify({price:p}));}};"
            "call('loadCompleted','');</script></body></html>";
        return moduleHtml(html);
    }

    ModuleContext ctx_;
    std::map<std::string, Value> busy_;
    std::map<std::string, Value> services_;
    int counter_ = 0;
};

}  // namespace

std::unique_ptr<SampleModule> makeOfferingsModule(const ModuleContext& ctx) {
    return std::make_unique<OfferingsModule>(ctx);
}

}  // namespace sample

// The guide's offerings on the sample server: the schedule's busy and order
// days (kept in the world), the guide's services with their list page, and the price-rule page.

#include <algorithm>
#include <cctype>
#include <ctime>
#include <map>

#include "SampleModule.h"
#include "platform/foundation/Text.h"

namespace sample {

namespace {

using plat::Value;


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
    // A call made while the document is still being read would stop the reading:
    // calls wait until the document is whole, and go one at a time.
    "<script>var calls=[],calling=false;"
    "function nextCall(){var a=calls.shift();if(!a){calling=false;return;}calling=true;location.href=a;"
    "setTimeout(nextCall,60);}"
    "function call(c,a){calls.push('objc://'+c+'?/?'+encodeURIComponent(a||''));if(calling)return;calling=true;"
    "if(document.readyState==='loading')document.addEventListener('DOMContentLoaded',nextCall);else nextCall();}"
    "</script>"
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
        if (c.path == "/pages/wap/page/app/guide-manage-line.jsp") return lineListPage(c);
        if (c.path == "/choiceManage/getLineInfo") return lineInfo(c);
        if (c.path == "/choiceManage/addGame") return saveLine(c, true);
        if (c.path == "/choiceManage/updateGame") return saveLine(c, false);
        if (c.path == "/choiceManage/getTigs") return tagPool(c);
        if (c.path == "/choiceManage/addTig") return addTag(c);
        if (c.path == "/choiceManage/getScenics") return spotList(c);
        if (c.path == "/choiceManage/addScenic") return addSpot(c);
        return std::nullopt;
    }

private:
    // ---- schedule ----
    // The days of the guide's orders and the days the guide set, from the world.
    SampleWorld& world() {
        if (ctx_.world) return *ctx_.world;
        if (!own_) own_ = std::make_unique<SampleWorld>(*ctx_.data, "");
        return *own_;
    }

    ModuleReply busyDays(ModuleCall& c) {
        const std::string uid = c.arg("serve_uid");
        if (uid.empty()) return moduleBadArgs();
        return moduleOk(world().busyDayList(uid));
    }

    ModuleReply setBusyDays(ModuleCall& c) {
        if (!c.signedIn()) return moduleNoSession();
        Value busy = Value::array();
        for (const auto& key : splitComma(c.arg("dates"))) {
            if (key.size() != 8 || !std::all_of(key.begin(), key.end(), [](unsigned char ch) { return std::isdigit(ch); }))
                return moduleBadArgs();
            busy.push(key.substr(0, 4) + "-" + key.substr(4, 2) + "-" + key.substr(6, 2));
        }
        world().busyDays[c.uid] = busy;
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

    // The guide's services as the management pages keep them, made from the
    // services travellers book (the sample data's offers): one set for both.
    Value& services(const std::string& uid) {
        auto it = services_.find(uid);
        if (it == services_.end()) {
            Value list = Value::array();
            const Value offered = ctx_.data ? ctx_.data->offers[uid] : Value::array();
            for (const auto& o : offered.items())
                list.push(Value::object({{"id", o["ID"].stringValue()},
                                         {"service_TYPE", o["SERVICE_TYPE"].stringValue()},
                                         {"service_TITLE", o["SERVICE_TITLE"].stringValue()},
                                         {"service_CONTENT", o["SERVICE_CONTENT"].stringValue()},
                                         {"service_IMG", o["SERVICE_IMG"].stringValue()},
                                         {"setprice", o["PRICE"].stringValue()},
                                         {"status", "1"}}));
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

    // ---- featured lines ----
    Value& spots(const std::string& uid) {
        auto it = spots_.find(uid);
        if (it == spots_.end()) {
            const std::string pic = ctx_.host + "/pic/spot/g" + uid + "_";
            Value list = Value::array();
            const char* names[] = {"浅草寺", "晴空塔", "明治神宫", "筑地市场"};
            for (int i = 0; i < 4; ++i)
                list.push(Value::object({{"scenicID", "s" + std::to_string(i + 1)},
                                         {"scenicName", names[i]},
                                         {"scenicPics", pic + std::to_string(i + 1) + ".jpg"}}));
            it = spots_.emplace(uid, list).first;
        }
        return it->second;
    }

    // The guide's featured lines as the line editor reads them, made from the
    // lines travellers see (the sample data's lines): one set for both.
    Value& lines(const std::string& uid) {
        auto it = lines_.find(uid);
        if (it == lines_.end()) {
            Value list = Value::array();
            if (ctx_.data)
                for (const auto& l : ctx_.data->lines.items()) {
                    if (uid.empty() || l["userID"].stringValue() != uid) continue;
                    std::string days;
                    for (char ch : l["day"].stringValue())
                        if (std::isdigit(static_cast<unsigned char>(ch))) days += ch;
                    Value tigs = Value::array();
                    for (const auto& name : splitComma(l["tigs"].stringValue())) tigs.push(tagNamed(uid, name));
                    list.push(Value::object({{"id", l["id"].stringValue()},
                                             {"status", "1"},
                                             {"name", l["name"].stringValue()},
                                             {"content", l["content"].stringValue()},
                                             {"coverIMG", l["coverIMG"].stringValue()},
                                             {"showIMG", l["coverIMG"].stringValue()},
                                             {"notice", "[]"},
                                             {"contain", "[]"},
                                             {"day", days.empty() ? "1" : days},
                                             {"priceRule", l["price"].stringValue()},
                                             {"tigs", tigs},
                                             {"scenics", Value::array()}}));
                }
            it = lines_.emplace(uid, list).first;
        }
        return it->second;
    }

    // The pool's tag of that text, added to the pool when it has none.
    Value tagNamed(const std::string& uid, const std::string& text) {
        for (const auto& t : tagPoolOf(uid).items())
            if (t["tigContent"].stringValue() == text) return t;
        Value t = Value::object({{"tigID", std::to_string(100 + ++counter_)}, {"tigContent", text}});
        tagPoolOf(uid).push(t);
        return t;
    }

    ModuleReply lineListPage(ModuleCall& c) {
        auto q = c.query.find("accid");
        const std::string uid = q == c.query.end() ? "" : q->second;
        std::string html = kPageHead;
        html += "<script>var WAP={guideManageLineLoad:function(){location.reload();}};call('loadCompleted','');</script>";
        const Value& list = lines(uid);
        if (list.count() == 0) html += "<div class='empty'>还没有精选线路，点右上角新增</div>";
        for (const auto& l : list.items()) {
            const std::string arg = Value::object({{"lineid", l["id"]}, {"status", l["status"]}}).toJson();
            html += "<a class='row' href='#' onclick=\"call('sendDataFromClient','" + htmlEscape(arg) +
                    "');return false;\"><span class='tag'>" + htmlEscape(l["day"].stringValue()) + "天</span><b>" +
                    htmlEscape(l["name"].stringValue()) + "</b><p>" + htmlEscape(l["content"].stringValue()) +
                    "</p></a>";
        }
        html += "</body></html>";
        return moduleHtml(html);
    }

    Value* line(const std::string& uid, const std::string& id) {
        for (auto& l : lines(uid).mutableItems())
            if (l["id"].stringValue() == id) return &l;
        return nullptr;
    }

    ModuleReply lineInfo(ModuleCall& c) {
        if (!c.signedIn()) return moduleNoSession();
        Value* l = line(c.uid, c.arg("gameID"));
        if (!l) return moduleFail("0002", "线路不存在");
        return moduleOk(Value::object(
            {{"gameInfo", Value::array({*l})}, {"tigList", (*l)["tigs"]}, {"scenicList", (*l)["scenics"]}}));
    }

    ModuleReply saveLine(ModuleCall& c, bool add) {
        if (!c.signedIn()) return moduleNoSession();
        if (c.badPlainText || c.arg("game_title").empty()) return moduleBadArgs();
        Value* l = nullptr;
        if (add) {
            lines(c.uid).push(Value::object({{"id", std::to_string(900 + ++counter_)}, {"status", "0"}}));
            l = &lines(c.uid).mutableItems().back();
        } else {
            l = line(c.uid, c.arg("game_id"));
            if (!l) return moduleFail("0002", "线路不存在");
        }
        std::string imgs;
        for (const auto& p : splitComma(c.arg("game_img"))) imgs += (imgs.empty() ? "" : ",") + picture(p);
        Value tigs = Value::array(), scenics = Value::array();
        for (const auto& id : c.args["game_tigs"].items())
            for (const auto& t : tagPoolOf(c.uid).items())
                if (t["tigID"].stringValue() == id.stringValue()) tigs.push(t);
        for (const auto& id : c.args["game_scenics"].items())
            for (const auto& sp : spots(c.uid).items())
                if (sp["scenicID"].stringValue() == id.stringValue()) scenics.push(sp);
        l->set("name", c.arg("game_title"));
        l->set("content", c.arg("game_content"));
        l->set("coverIMG", picture(c.arg("cover_img")));
        l->set("showIMG", imgs);
        l->set("notice", c.args["notice"].toJson());
        l->set("contain", c.args["contain_pro"].toJson());
        l->set("day", c.arg("game_day"));
        l->set("priceRule", c.arg("game_prices"));
        l->set("tigs", tigs);
        l->set("scenics", scenics);
        return moduleOk();
    }

    Value& tagPoolOf(const std::string& uid) {
        auto it = tags_.find(uid);
        if (it == tags_.end()) {
            Value pool = Value::array();
            const char* names[] = {"美食", "拍照", "亲子", "购物", "历史", "夜景"};
            for (int i = 0; i < 6; ++i)
                pool.push(Value::object({{"tigID", std::to_string(i + 1)}, {"tigContent", names[i]}}));
            it = tags_.emplace(uid, pool).first;
        }
        return it->second;
    }

    ModuleReply tagPool(ModuleCall& c) { return moduleOk(tagPoolOf(c.arg("accID"))); }

    ModuleReply addTag(ModuleCall& c) {
        if (!c.signedIn()) return moduleNoSession();
        const std::string text = c.arg("content");
        if (text.empty()) return moduleBadArgs();
        Value t = Value::object({{"tigID", std::to_string(100 + ++counter_)}, {"tigContent", text}});
        tagPoolOf(c.uid).push(t);
        return moduleOk(t);
    }

    ModuleReply spotList(ModuleCall& c) { return moduleOk(Value::object({{"scenics", spots(c.arg("accID"))}})); }

    ModuleReply addSpot(ModuleCall& c) {
        if (!c.signedIn()) return moduleNoSession();
        if (c.arg("scenic_title").empty() || c.arg("scenic_img").empty()) return moduleBadArgs();
        Value sp = Value::object({{"scenicID", "s" + std::to_string(100 + ++counter_)},
                                  {"scenicName", c.arg("scenic_title")},
                                  {"scenicPics", picture(c.arg("scenic_img"))}});
        spots(c.uid).push(sp);
        return moduleOk(sp);
    }

    ModuleContext ctx_;
    std::unique_ptr<SampleWorld> own_;  // only when the server gives no world
    std::map<std::string, Value> lines_, tags_, spots_;
    std::map<std::string, Value> services_;
    int counter_ = 0;
};

}  // namespace

std::unique_ptr<SampleModule> makeOfferingsModule(const ModuleContext& ctx) {
    return std::make_unique<OfferingsModule>(ctx);
}

}  // namespace sample

// The guide's offerings on the sample server: the schedule's busy and order
// days, the guide's services and featured lines with their list pages (where
// "删除" removes one), and the price-rule page. All of it lives in the world:
// the services and lines changed here are the ones travellers see and book.

#include <algorithm>
#include <cctype>
#include <ctime>
#include <map>
#include <set>

#include "DoorBounds.h"
#include "SampleModule.h"
#include "StrictNumbers.h"
#include "pages/PageKit.h"
#include "rules/Money.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Crypto.h"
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

const std::string& pageHead() {
    static const std::string head = std::string(
        "<!DOCTYPE html><html><head><meta charset='utf-8'>"
        "<meta name='viewport' content='width=device-width,initial-scale=1'>"
        "<style>body{margin:0;font-family:sans-serif;background:#efefef;color:#333}"
        ".row{display:block;background:#fff;margin:10px 0 0;padding:12px 14px;border-top:1px solid #d8d8d8;"
        "border-bottom:1px solid #d8d8d8;text-decoration:none;color:#333}"
        ".row b{font-size:16px}.row p{margin:4px 0 0;color:#999;font-size:13px}.row p.unoffered{color:#f08a24}"
        ".tag{float:right;color:#009cff;font-size:13px}.empty{padding:40px;text-align:center;color:#999}"
        "label{display:block;margin:12px 14px 4px;color:#666;font-size:14px}"
        "input{box-sizing:border-box;width:calc(100% - 28px);margin:0 14px;padding:10px;font-size:15px;"
        "border:1px solid #d8d8d8;border-radius:4px}"
        ".item{position:relative}.item .row{padding-right:86px}"
        ".del{position:absolute;right:14px;bottom:12px;color:#f05a4a;font-size:13px;text-decoration:none}</style>"
        // A call made while the document is still being read would stop the reading:
        // calls wait until the document is whole, and go one at a time.
        "<script>var calls=[],calling=false;"
        "function nextCall(){var a=calls.shift();if(!a){calling=false;return;}calling=true;location.href=a;"
        "setTimeout(nextCall,60);}"
        "function call(c,a){calls.push('objc://'+c+'?/?'+encodeURIComponent(a||''));if(calling)return;calling=true;"
        "if(document.readyState==='loading')document.addEventListener('DOMContentLoaded',nextCall);else nextCall();}"
        // Removing asks first, then asks the program who is signed in and sends
        // that along: the page itself carries no session.
        "var removing=null;") + pages::askFirstScript() +
        "function removeOne(el,id){if(!askFirst(el,'确认删除'))return;removing=id;call('getSession','');}"
        "function setSession(t){if(removing===null)return;var id=removing;removing=null;"
        "location.href=location.pathname+location.search.replace(/&remove=.*$/,'')+'&remove='+encodeURIComponent(id)"
        "+'&session='+encodeURIComponent(t);}"
        "if(/&remove=/.test(location.search))history.replaceState(null,'',location.pathname+"
        "location.search.replace(/&remove=.*$/,''));"
        "</script>"
        "</head><body>";
    return head;
}

// A row of a management list: the row opens the editor, "删除" removes it.
std::string managedRow(const std::string& editArg, const std::string& id, const std::string& inner) {
    return "<div class='item'><a class='row' href='#' onclick=\"call('sendDataFromClient','" + htmlEscape(editArg) +
           "');return false;\">" + inner + "</a><a class='del' href='#' onclick=\"removeOne(this,'" + htmlEscape(id) +
           "');return false;\">删除</a></div>";
}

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
        // Each day read once, as the schedule screen sends them: real days, each once.
        const Value& sent = c.args["dates"];
        const auto days = sent.isNull() ? std::optional(std::vector<DayKey>()) : sent.isString() ? readDayList(sent.stringValue())
                                                                                                : std::nullopt;
        if (!days) return moduleBadArgs();
        std::set<DayKey> seen;
        Value busy = Value::array();
        for (const auto& d : *days) {
            if (!seen.insert(d).second) return moduleBadArgs();
            busy.push(d.dashed());
        }
        world().busyDays[c.uid] = busy;
        return moduleOk();
    }

    // The id a list page is asked to remove, when the asker is the page's
    // guide: the web session the program handed the page ("getSession")
    // names that guide and is signed with the program's salt, and the
    // session the page came with is that guide's own.
    std::optional<std::string> removal(const ModuleCall& c, const std::string& uid) {
        auto id = c.query.find("remove");
        auto session = c.query.find("session");
        if (id == c.query.end() || session == c.query.end() || id->second.empty() || uid.empty()) return std::nullopt;
        const Value web = Value::parse(session->second).value_or(Value());
        const std::string time = web["time"].stringValue();
        if (web["uid"].stringValue() != uid || time.empty()) return std::nullopt;
        const std::string salt = plat::Bundle::main().string("webSessionSalt");
        if (web["md5"].stringValue() != plat::md5Hex(uid + time + salt)) return std::nullopt;
        if (!c.isOwnAccount(uid)) return std::nullopt;
        return id->second;
    }

    // ---- services ----
    static const char* typeName(const std::string& type) {
        static const std::map<std::string, const char*> names{{"1", "美食"},     {"2", "住宿"},     {"41", "徒步接机"},
                                                              {"42", "徒步送机"}, {"43", "带车接机"}, {"44", "带车送机"},
                                                              {"51", "徒步陪游"}, {"52", "带车陪游"}};
        auto it = names.find(type);
        return it == names.end() ? "服务" : it->second;
    }

    // The pictures a guide's call names, each the guide's own upload or one
    // of this server's, by the address they are shown from; nothing when one
    // is anything else (another host's address, another account's upload).
    std::optional<std::string> pictures(const std::string& uid, const std::string& commaList) {
        std::string out;
        const auto sent = splitComma(commaList);
        for (const auto& p : sent) {
            const auto address = world().keptPicture(p, uid);
            if (!address) return std::nullopt;
            if (!address->empty()) out += (out.empty() ? "" : ",") + *address;
        }
        return out;
    }
    std::optional<std::string> picture(const std::string& uid, const std::string& nameOrAddress) {
        return world().keptPicture(nameOrAddress, uid);
    }

    // The guide's services in the world, the very records travellers book:
    // the management pages show and change them in their own shape.
    Value& offers(const std::string& uid) {
        Value& list = world().offers[uid];
        if (!list.isArray()) list = Value::array();
        return list;
    }

    static Value managed(const Value& o) {
        return Value::object({{"id", o["ID"].stringValue()},
                              {"service_TYPE", o["SERVICE_TYPE"].stringValue()},
                              {"service_TITLE", o["SERVICE_TITLE"].stringValue()},
                              {"service_CONTENT", o["SERVICE_CONTENT"].stringValue()},
                              {"service_IMG", o["SERVICE_IMG"].stringValue()},
                              {"setprice", o["PRICE"].stringValue()},
                              {"status", "1"}});
    }

    Value* offer(const std::string& uid, const std::string& id) {
        if (id.empty()) return nullptr;
        for (auto& s : offers(uid).mutableItems())
            if (s["ID"].stringValue() == id) return &s;
        return nullptr;
    }

    ModuleReply serviceListPage(ModuleCall& c) {
        auto q = c.query.find("guide_id");
        const std::string uid = q == c.query.end() ? "" : q->second;
        std::string html = pageHead();
        html += "<script>call('loadCompleted','');</script>";
        if (const auto id = removal(c, uid)) {
            auto& items = offers(uid).mutableItems();
            items.erase(std::remove_if(items.begin(), items.end(), [&](const Value& o) { return o["ID"].stringValue() == *id; }),
                        items.end());
        } else if (c.query.count("remove")) {
            html += "<script>call('showToast','登录已失效，请重新登录');</script>";
        }
        if (offers(uid).count() == 0) html += "<div class='empty'>还没有服务，点右上角新增服务</div>";
        for (const auto& o : offers(uid).items()) {
            const Value s = managed(o);
            const std::string arg =
                Value::object({{"id", s["id"]}, {"status", s["status"]}}).toJson();
            // Travellers book a service at its price: one without a price is
            // not offered, and the guide reads why.
            std::string offered;
            if (o["PRICE"].stringValue().empty()) {
                const std::string type = s["service_TYPE"].stringValue();
                offered = "<p class='unoffered'>" +
                          std::string(type == "1" || type == "2" ? "未向游客开放：美食、住宿服务没有价格，游客不能预订"
                                                                 : "未向游客开放：设置价格后游客才能预订") +
                          "</p>";
            }
            html += managedRow(arg, s["id"].stringValue(),
                               "<span class='tag'>" + htmlEscape(typeName(s["service_TYPE"].stringValue())) +
                                   "</span><b>" + htmlEscape(s["service_TITLE"].stringValue()) + "</b><p>" +
                                   htmlEscape(s["service_CONTENT"].stringValue()) + "</p>" + offered);
        }
        html += "</body></html>";
        return moduleHtml(html);
    }

    ModuleReply serviceDetail(ModuleCall& c) {
        if (!c.signedIn()) return moduleNoSession();
        auto q = c.query.find("service_id");
        Value* s = q == c.query.end() ? nullptr : offer(c.uid, q->second);
        if (!s) return moduleFail("0002", "服务不存在");
        return moduleOk(managed(*s));
    }

    ModuleReply saveService(ModuleCall& c, bool add) {
        if (!c.signedIn()) return moduleNoSession();
        if (c.badPlainText) return moduleBadArgs();
        const std::string title = c.arg("serviceTitle"), type = c.arg("serviceType");
        if (title.empty() || type.empty()) return moduleBadArgs();
        // The editor's own limits, with room for the services the server makes.
        if (auto refused = refuseOverLong(c.args, {{"serviceTitle", 20, "服务名称"},
                                                   {"serviceContent", 50, "服务描述"},
                                                   {"serviceType", 10, "服务类型"},
                                                   {"price", kMaxPriceText, "价格"}}))
            return *refused;
        // Kept only as a table travellers can be priced from; "" leaves it unpriced.
        std::string price;
        if (!c.arg("price").empty())
            if (auto refused = refusePriceTable(c.arg("price"), price)) return *refused;
        const auto imgs = pictures(c.uid, c.arg("serviceImg"));
        if (!imgs) return moduleBadArgs();
        Value* s = nullptr;
        if (add) {
            if (auto past = pastOwnerBound(Owned::Services, offers(c.uid).count())) return moduleFail("0001", past->c_str());
            // Unpriced until the guide sets its price: travellers cannot book it before.
            offers(c.uid).push(Value::object({{"ID", std::to_string(400 + world().next("offering"))}, {"PRICE", ""}}));
            s = &offers(c.uid).mutableItems().back();
        } else {
            s = offer(c.uid, c.arg("serviceId"));
            if (!s) return moduleFail("0002", "服务不存在");
        }
        s->set("SERVICE_TYPE", type);
        s->set("SERVICE_TITLE", title);
        s->set("SERVICE_CONTENT", c.arg("serviceContent"));
        s->set("SERVICE_IMG", *imgs);
        if (c.hasArg("price")) s->set("PRICE", price);
        return moduleOk();
    }

    // ---- price rule page ----
    // A row for each party size the rule prices, as many as it has: the guide
    // adds the next one up to what the booking form offers (rules::kMaxTravellers)
    // and removes the last. Each price is an amount in yuan (at most two
    // decimals, more than 0, at most the price ceiling, rules::kMaxPriceCents);
    // anything else is refused under its field, in words, and nothing is sent.
    // The rule goes back whole: its other members as it came, its price list
    // every row, so a rule saved unchanged is the rule it was.
    ModuleReply pricePage() {
        std::string html = pageHead();
        html +=
            "<style>.err{margin:4px 14px 0;color:#f05a4a;font-size:13px;min-height:0}"
            "input.bad{border-color:#f05a4a}"
            ".rowsbar{display:flex;gap:10px;margin:14px}.rowsbar button{padding:8px 12px;font-size:14px;border-radius:4px;"
            "border:1px solid #009cff;background:#fff;color:#009cff}.rowsbar button.last{border-color:#f05a4a;color:#f05a4a}"
            ".note{margin:0 14px;color:#999;font-size:13px}</style>"
            "<div id='rows'></div>"
            "<div class='rowsbar'><button type='button' id='add' onclick='addRow(\"\")'></button>"
            "<button type='button' id='del' class='last' onclick='removeRow()'></button></div>"
            "<p class='note' id='note'></p>"
            "<script>var MOST=" + std::to_string(rules::kMaxTravellers) + ",rule={};"
            "function priceError(v,n){if(!v)return '请填写'+n+'人价格';"
            "if(!/^[0-9]{1,7}(\\.[0-9]{1,2})?$/.test(v))return n+'人价格须是金额，如 300 或 299.50';"
            "if(!(parseFloat(v)>0))return n+'人价格须大于 0';"
            "if(parseFloat(v)>1000000)return n+'人价格不能超过100万元';return '';}"
            "function rowCount(){return document.getElementById('rows').children.length;}"
            "function showError(i,t){var f=document.getElementById('p'+i);document.getElementById('e'+i).textContent=t;"
            "f.className=t?'bad':'';}"
            "function showButtons(){var n=rowCount(),add=document.getElementById('add'),del=document.getElementById('del');"
            "add.textContent='添加'+(n+1)+'人价格';add.style.display=n<MOST?'':'none';"
            "del.textContent='删除'+n+'人价格';del.style.display=n>1?'':'none';"
            "document.getElementById('note').textContent=n<MOST?'':'最多'+MOST+'人';}"
            "function addRow(v){var i=rowCount()+1,d=document.createElement('div');"
            "d.innerHTML=\"<label for='p\"+i+\"'>\"+i+\"人价格（元）</label><input id='p\"+i+\"' inputmode='decimal'>"
            "<p class='err' id='e\"+i+\"'></p>\";document.getElementById('rows').appendChild(d);"
            "var f=document.getElementById('p'+i);f.value=v;f.addEventListener('input',function(){showError(i,'');});"
            "showButtons();}"
            "function removeRow(){var rows=document.getElementById('rows');if(rows.children.length>1)"
            "rows.removeChild(rows.lastElementChild);showButtons();}"
            "function fill(p){var rows=document.getElementById('rows');while(rows.firstChild)rows.removeChild(rows.firstChild);"
            "if(!p.length)p=['','',''];for(var i=0;i<p.length;i++)addRow(p[i]===null||p[i]===undefined?'':String(p[i]));}"
            "fill([]);"
            "var WAP={guideRulePriceHTML:function(t){var r={};try{r=JSON.parse(t);}catch(e){}"
            "rule=r&&typeof r==='object'&&!Array.isArray(r)?r:{};fill(Array.isArray(rule.price)?rule.price.slice():[]);},"
            "guideRulePriceSubmit:function(){var p=[],first=0,n=rowCount();for(var i=1;i<=n;i++){"
            "var v=document.getElementById('p'+i).value.trim();var e=priceError(v,i);showError(i,e);if(e&&!first)first=i;"
            "p.push(v);}"
            "if(first){document.getElementById('p'+first).focus();return;}"
            "var out={};for(var k in rule)if(Object.prototype.hasOwnProperty.call(rule,k))out[k]=rule[k];out.price=p;"
            "call('sendDataFromClient',JSON.stringify(out));}};"
            "call('loadCompleted','');</script></body></html>";
        return moduleHtml(html);
    }

    // ---- featured lines ----
    // The editor's pools and fields live in the world with the lines, so a
    // line keeps its tags and spots across restarts.
    // A pool is kept once its guide changes it; reading one keeps nothing.
    static Value firstTags() {
        Value pool = Value::array();
        const char* names[] = {"美食", "拍照", "亲子", "购物", "历史", "夜景"};
        for (int i = 0; i < 6; ++i) pool.push(Value::object({{"tigID", std::to_string(i + 1)}, {"tigContent", names[i]}}));
        return pool;
    }
    // A guide starts with the recommended spots of the guide's own city.
    Value spotsOf(const std::string& uid) { return world().spotPool(uid); }
    Value tagsOf(const std::string& uid) {
        auto it = world().lineTags.find(uid);
        return it != world().lineTags.end() ? it->second : firstTags();
    }
    Value& spots(const std::string& uid) {
        if (auto it = world().lineSpots.find(uid); it != world().lineSpots.end() && it->second.isArray()) return it->second;
        const Value first = world().spotPool(uid);
        return world().lineSpots[uid] = first;
    }

    // A line of the world as the line editor reads it: the record travellers
    // see, with what only the editor keeps (the same the line's page shows).
    Value editorLine(const std::string& uid, const Value& l) {
        const std::string id = l["id"].stringValue();
        auto e = world().lineEdits.find(id);
        const Value edits = e != world().lineEdits.end() ? e->second : Value::object();
        const Value kept = world().lineContent(id);
        std::string days;
        for (char ch : l["day"].stringValue())
            if (std::isdigit(static_cast<unsigned char>(ch))) days += ch;
        Value tigs = Value::array();
        if (edits["tigs"].isArray())
            tigs = edits["tigs"];
        else
            for (const auto& name : splitComma(l["tigs"].stringValue())) tigs.push(tagNamed(uid, name));
        return Value::object({{"id", id},
                              {"status", "1"},
                              {"name", l["name"].stringValue()},
                              {"content", l["content"].stringValue()},
                              {"coverIMG", l["coverIMG"].stringValue()},
                              {"showIMG", kept["showIMG"]},
                              {"notice", kept["notice"]},
                              {"contain", kept["contain"]},
                              {"day", days.empty() ? "1" : days},
                              {"priceRule", l["price"].stringValue()},
                              {"tigs", tigs},
                              {"scenics", kept["scenics"]}});
    }

    // The guide's own lines among every guide's, in featured order, found
    // without looking at any other guide's.
    std::vector<const Value*> linesOf(const std::string& uid) {
        std::vector<const Value*> out;
        const auto& all = world().lines.items();
        for (size_t at : world().lines.positionsOf(uid)) out.push_back(&all[at]);
        return out;
    }

    const Value* ownLine(const std::string& uid, const std::string& id) {
        for (const Value* l : linesOf(uid))
            if ((*l)["id"].stringValue() == id) return l;
        return nullptr;
    }

    // The guide's line of that id, noted for a change alone.
    Value* line(const std::string& uid, const std::string& id) {
        if (id.empty()) return nullptr;
        for (size_t at : world().lines.positionsOf(uid))
            if (world().lines.items()[at]["id"].stringValue() == id) return world().lines.mutableAt(at);
        return nullptr;
    }

    // The pool's tag of that text, added to the pool when it has none.
    Value tagNamed(const std::string& uid, const std::string& text) {
        const Value pool = tagsOf(uid);
        for (const auto& t : pool.items())
            if (t["tigContent"].stringValue() == text) return t;
        Value t = Value::object({{"tigID", std::to_string(100 + world().next("offering"))}, {"tigContent", text}});
        tagPoolOf(uid).push(t);
        return t;
    }

    ModuleReply lineListPage(ModuleCall& c) {
        auto q = c.query.find("accid");
        const std::string uid = q == c.query.end() ? "" : q->second;
        std::string html = pageHead();
        html += "<script>var WAP={guideManageLineLoad:function(){location.reload();}};call('loadCompleted','');</script>";
        if (const auto id = removal(c, uid)) {
            if (const Value* l = ownLine(uid, *id)) {
                const std::string lineId = (*l)["id"].stringValue();
                auto& items = world().lines.mutableItems();
                items.erase(std::remove_if(items.begin(), items.end(),
                                           [&](const Value& x) { return x["id"].stringValue() == lineId; }),
                            items.end());
                world().lineEdits.erase(lineId);
            }
        } else if (c.query.count("remove")) {
            html += "<script>call('showToast','登录已失效，请重新登录');</script>";
        }
        const auto list = linesOf(uid);
        if (list.empty()) html += "<div class='empty'>还没有精选线路，点右上角新增</div>";
        for (const Value* l : list) {
            const Value e = editorLine(uid, *l);
            const std::string arg = Value::object({{"lineid", e["id"]}, {"status", e["status"]}}).toJson();
            html += managedRow(arg, e["id"].stringValue(),
                               "<span class='tag'>" + htmlEscape(e["day"].stringValue()) + "天</span><b>" +
                                   htmlEscape(e["name"].stringValue()) + "</b><p>" +
                                   htmlEscape(e["content"].stringValue()) + "</p>");
        }
        html += "</body></html>";
        return moduleHtml(html);
    }

    ModuleReply lineInfo(ModuleCall& c) {
        if (!c.signedIn()) return moduleNoSession();
        const Value* l = ownLine(c.uid, c.arg("gameID"));
        if (!l) return moduleFail("0002", "线路不存在");
        const Value e = editorLine(c.uid, *l);
        return moduleOk(
            Value::object({{"gameInfo", Value::array({e})}, {"tigList", e["tigs"]}, {"scenicList", e["scenics"]}}));
    }

    // A new line is the guide's: who, where and the guide's picture come from
    // the guide's record (refreshGuide fills them in).
    Value newLine(const std::string& uid) {
        return Value::object({{"id", std::to_string(900 + world().next("offering"))},
                              {"userID", uid},
                              {"accType", "1"},
                              {"hotNum", "0"}});
    }

    // The texts of a line's lists ("notice" and "contain_pro"): as long as the
    // editor lets them be; the refusal, when one is not.
    static std::optional<ModuleReply> refuseList(const Value& list, size_t most, const char* name) {
        if (list.isNull()) return std::nullopt;
        if (!list.isArray()) return moduleBadArgs();
        for (const auto& item : list.items()) {
            if (!item.isString()) return moduleBadArgs();
            if (auto refused = refuseOverLong(item.stringValue(), {"", most, name})) return refused;
        }
        return std::nullopt;
    }

    ModuleReply saveLine(ModuleCall& c, bool add) {
        if (!c.signedIn()) return moduleNoSession();
        if (c.badPlainText || c.arg("game_title").empty()) return moduleBadArgs();
        // The editor's own limits: what its fields take is what a line holds.
        if (auto refused = refuseOverLong(c.args, {{"game_title", kLineTitle, "线路名称"},
                                                   {"game_content", kLineContent, "线路简介"},
                                                   {"game_prices", kMaxPriceText, "价格"}}))
            return *refused;
        if (auto refused = refuseList(c.args["notice"], kLineHighlight, "线路亮点")) return *refused;
        if (auto refused = refuseList(c.args["contain_pro"], kLineNotice, "旅行需知")) return *refused;
        const auto days = countWithin(c.args["game_day"], 1, 60);
        if (!days) return moduleBadArgs();
        std::string prices;
        if (auto refused = refusePriceTable(c.arg("game_prices"), prices)) return *refused;
        const auto imgs = pictures(c.uid, c.arg("game_img"));
        const auto cover = picture(c.uid, c.arg("cover_img"));
        if (!imgs || !cover) return moduleBadArgs();
        Value* l = nullptr;
        if (add) {
            if (auto past = pastOwnerBound(Owned::FeaturedLines, world().lines.positionsOf(c.uid).size()))
                return moduleFail("0001", past->c_str());
            world().lines.append(newLine(c.uid));
            l = world().lines.mutableAt(world().lines.count() - 1);
        } else {
            l = line(c.uid, c.arg("game_id"));
            if (!l) return moduleFail("0002", "线路不存在");
        }
        Value tigs = Value::array(), scenics = Value::array();
        std::string tagText;
        for (const auto& id : c.args["game_tigs"].items())
            for (const auto& t : tagPoolOf(c.uid).items())
                if (t["tigID"].stringValue() == id.stringValue()) {
                    tigs.push(t);
                    tagText += (tagText.empty() ? "" : ",") + t["tigContent"].stringValue();
                }
        for (const auto& id : c.args["game_scenics"].items())
            for (const auto& sp : spots(c.uid).items())
                if (sp["scenicID"].stringValue() == id.stringValue()) scenics.push(sp);
        l->set("name", c.arg("game_title"));
        l->set("content", c.arg("game_content"));
        l->set("coverIMG", *cover);
        l->set("day", countText(*days) + "天");
        l->set("tigs", tagText);
        l->set("price", prices);
        world().refreshGuide(c.uid);
        world().lineEdits[(*l)["id"].stringValue()] = Value::object({{"showIMG", *imgs},
                                                                     {"notice", c.args["notice"].toJson()},
                                                                     {"contain", c.args["contain_pro"].toJson()},
                                                                     {"tigs", tigs},
                                                                     {"scenics", scenics}});
        return moduleOk();
    }

    Value& tagPoolOf(const std::string& uid) {
        Value& pool = world().lineTags[uid];
        if (!pool.isArray()) pool = firstTags();
        return pool;
    }

    // The caller's own pool, whichever account the call names: a guide sees
    // no other guide's tags.
    ModuleReply tagPool(ModuleCall& c) {
        if (!c.signedIn()) return moduleNoSession();
        return moduleOk(tagsOf(c.uid));
    }

    ModuleReply addTag(ModuleCall& c) {
        if (!c.signedIn()) return moduleNoSession();
        const std::string text = c.arg("content");
        if (text.empty()) return moduleBadArgs();
        if (auto refused = refuseOverLong(text, {"content", 20, "标签"})) return *refused;
        const size_t pool = tagsOf(c.uid).count(), first = firstTags().count();
        if (auto past = pastOwnerBound(Owned::LineTags, pool > first ? pool - first : 0))
            return moduleFail("0001", past->c_str());
        Value t = Value::object({{"tigID", std::to_string(100 + world().next("offering"))}, {"tigContent", text}});
        tagPoolOf(c.uid).push(t);
        return moduleOk(t);
    }

    ModuleReply spotList(ModuleCall& c) { return moduleOk(Value::object({{"scenics", spotsOf(c.arg("accID"))}})); }

    ModuleReply addSpot(ModuleCall& c) {
        if (!c.signedIn()) return moduleNoSession();
        if (c.arg("scenic_title").empty() || c.arg("scenic_img").empty()) return moduleBadArgs();
        if (auto refused = refuseOverLong(c.args, {{"scenic_title", 8, "景点名称"}})) return *refused;
        const auto pic = picture(c.uid, c.arg("scenic_img"));
        if (!pic) return moduleBadArgs();
        if (auto past = pastOwnerBound(Owned::LineSpots, spotsOf(c.uid).count())) return moduleFail("0001", past->c_str());
        Value sp = Value::object({{"scenicID", "s" + std::to_string(100 + world().next("offering"))},
                                  {"scenicName", c.arg("scenic_title")},
                                  {"scenicPics", *pic}});
        spots(c.uid).push(sp);
        return moduleOk(sp);
    }

    ModuleContext ctx_;
    std::unique_ptr<SampleWorld> own_;  // only when the server gives no world
};

}  // namespace

std::unique_ptr<SampleModule> makeOfferingsModule(const ModuleContext& ctx) {
    return std::make_unique<OfferingsModule>(ctx);
}

}  // namespace sample

#include <cctype>
#include <string>
#include <vector>

#include "SampleModule.h"
#include "pages/PageKit.h"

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
        if (c.path == "/Guide15/Guide15UpdateList") return guideData(c);
        if (c.path == "/Guide15/Guide15UpdateSave") return saveGuideData(c);
        if (c.path == "/guidetig/list") return tagList(c);
        if (c.path == "/guidetig/add") return addTag(c);
        if (c.path == "/Guide15/queryBack") return policyPage(c);
        if (c.path == "/backorder/add") return addPolicy(c);
        return std::nullopt;
    }

private:
    ModuleReply apply(ModuleCall& c) {
        if (c.badPlainText) return moduleBadArgs();
        if (!c.signedIn()) return moduleNoSession();
        for (const char* key : {"realPic", "idcard", "area_city", "realName", "card_num", "major", "weixin"})
            if (c.arg(key).empty()) return moduleBadArgs();
        // Under review until the sample's review accepts it (at the applicant's next log-in).
        Value form = Value::object({{"status", "12"}});
        for (const char* key : {"realPic", "idcard", "area_city", "realName", "card_num", "major", "weixin"})
            form.set(key, c.arg(key));
        if (ctx_.world) ctx_.world->applications[c.uid] = form;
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

    // The guide's data as the server keeps it for review, made on first ask.
    Value& stored(ModuleCall& c) {
        Value& d = data_.at(c.uid);
        if (d.isObject()) return d;
        const Value& u = *c.user;
        const Value* city = nullptr;
        for (const auto& g : ctx_.data->guides.items())
            if (g["uid"].stringValue() == c.uid) city = &g;
        const std::string pic = ctx_.host + "/pic/guide/" + c.uid + "-";
        d = Value::object({{"icon", u["icon"].stringValue()},
                           {"realName", u["realName"].stringValue()},
                           {"user_id", u["user_id"].stringValue()},
                           {"area_name", city ? (*city)["area_city"].stringValue() : ""},
                           {"area_country_name", city ? (*city)["area_country"].stringValue() : ""},
                           {"major", u["major"].stringValue()},
                           {"present_content", "在东京生活了十年，熟悉每一条小巷里的老店。"},
                           {"idcard", pic + "passport.jpg"},
                           {"back_order", "1"},
                           {"back_name", "宽松"},
                           {"fis_phote", pic + "home.jpg"},
                           {"present_photo", pic + "cover.jpg"},
                           {"wx_openid", ""},
                           {"weixin_nickName", ""},
                           {"aliacc", ""}});
        tags_.at(c.uid) = Value::array({Value::object({{"ID", "1"}, {"content", "美食"}}),
                                        Value::object({{"ID", "2"}, {"content", "摄影"}}),
                                        Value::object({{"ID", "5"}, {"content", "日语"}})});
        Value album = Value::array();
        for (int i = 1; i <= 4; ++i) album.push(pic + "album" + std::to_string(i) + ".jpg");
        albums_.at(c.uid) = album;
        return d;
    }

    ModuleReply guideData(ModuleCall& c) {
        if (!c.signedIn()) return moduleNoSession();
        Value& d = stored(c);
        Value images = Value::array();
        int n = 0;
        for (const auto& url : albums_[c.uid].items())
            images.push(Value::object({{"userphotoId", std::to_string(700 + n++)}, {"imgUrl", url}}));
        return moduleOk(Value::object({{"ls", d}, {"lsTig", tags_[c.uid]}, {"lsImg", images}}));
    }

    ModuleReply saveGuideData(ModuleCall& c) {
        if (c.badPlainText) return moduleBadArgs();
        if (!c.signedIn()) return moduleNoSession();
        Value& d = stored(c);
        for (const char* key : {"icon", "present_content", "back_order", "present_photo", "fis_phote", "wx_openid",
                                "weixin_nickName", "aliacc"})
            if (c.hasArg(key)) d.set(key, c.arg(key));
        Value album = Value::array();
        for (const auto& url : split(c.arg("imgUrl"))) album.push(url);
        albums_.at(c.uid) = album;
        c.user->set("guide_status", "22");
        return moduleOk();
    }

    ModuleReply tagList(ModuleCall& c) {
        if (!c.signedIn()) return moduleNoSession();
        stored(c);
        const Value& chosen = tags_[c.uid];
        Value pool = Value::array();
        for (const auto& t : pool_.items()) {
            bool taken = false;
            for (const auto& x : chosen.items()) taken = taken || x == t;
            if (!taken) pool.push(t);
        }
        return moduleOk(Value::object({{"select", chosen}, {"unselect", pool}}));
    }

    ModuleReply addTag(ModuleCall& c) {
        if (c.badPlainText) return moduleBadArgs();
        if (!c.signedIn()) return moduleNoSession();
        const std::string text = c.arg("content");
        if (text.empty()) return moduleBadArgs();
        const std::string id = std::to_string(100 + pool_.count());
        Value t = Value::object({{"ID", id}, {"content", text}});
        pool_.push(t);
        return moduleOk(Value::object({{"tigId", id}, {"content", text}}));
    }

    // The policies a guide can choose: the three standard ones and the guide's own.
    ModuleReply policyPage(ModuleCall& c) {
        namespace pg = sample::pages;
        const std::string uid = c.query.count("uid") ? c.query.at("uid") : "";
        const std::string current = c.query.count("back_order_id") ? c.query.at("back_order_id") : "";
        struct P {
            std::string id, name, terms;
        };
        std::vector<P> list = {{"1", "宽松", "出行前30天以上取消全额退款"},
                               {"2", "中等", "出行前14天以上取消全额退款"},
                               {"3", "严格", "出行前7天以上取消退还50%"}};
        for (const auto& p : custom_[uid].items())
            list.push_back({p["id"].stringValue(), p["name"].stringValue(), p["terms"].stringValue()});
        std::string body = "<ul class=\"list\">";
        for (const auto& p : list) {
            const std::string arg = Value::object({{"id", p.id}, {"name", p.name}}).toJson();
            body += "<li>" +
                    pg::action("choose", arg,
                               "<span class=\"name\">" + pg::escape(p.name) + (p.id == current ? " ✓" : "") +
                                   "</span><br><span class=\"muted\">" + pg::escape(p.terms) + "</span>") +
                    "</li>";
        }
        body += "</ul><p class=\"bar\">" + pg::action("add", "", "+ 自定义退订政策", "btn") + "</p>";
        return moduleHtml(pg::document("退订政策", body, "", false));
    }

    ModuleReply addPolicy(ModuleCall& c) {
        if (c.badPlainText) return moduleBadArgs();
        if (!c.signedIn()) return moduleNoSession();
        const std::string name = c.arg("name");
        const Value& tiers = c.args["backorder"];
        if (name.empty() || !tiers.isArray() || tiers.count() != 3) return moduleBadArgs();
        std::string terms;
        for (const auto& t : tiers.items()) {
            const auto parts = split(t.stringValue());
            if (parts.size() != 2) return moduleBadArgs();
            terms += (terms.empty() ? "" : "；") + std::string("出行前") + parts[0] + "天以上退还" + parts[1] + "%";
        }
        const std::string id = std::to_string(100 + nextPolicy_++);
        Value& mine = custom_.at(c.uid);
        if (!mine.isArray()) mine = Value::array();
        mine.push(Value::object({{"id", id}, {"name", name}, {"terms", terms}}));
        return moduleOk();
    }

    static std::vector<std::string> split(const std::string& s) {
        std::vector<std::string> out;
        size_t start = 0;
        while (start < s.size()) {
            size_t comma = s.find(',', start);
            if (comma == std::string::npos) comma = s.size();
            if (comma > start) out.push_back(s.substr(start, comma - start));
            start = comma + 1;
        }
        return out;
    }

    ModuleContext ctx_;
    Value cities_ = Value::array();
    Value data_ = Value::object(), tags_ = Value::object(), albums_ = Value::object();
    Value custom_ = Value::object();  // uid -> the guide's own policies
    int nextPolicy_ = 0;
    Value pool_ = Value::array({Value::object({{"ID", "1"}, {"content", "美食"}}), Value::object({{"ID", "2"}, {"content", "摄影"}}),
                                Value::object({{"ID", "3"}, {"content", "购物"}}), Value::object({{"ID", "4"}, {"content", "历史"}}),
                                Value::object({{"ID", "5"}, {"content", "日语"}}), Value::object({{"ID", "6"}, {"content", "亲子"}}),
                                Value::object({{"ID", "7"}, {"content", "徒步"}}), Value::object({{"ID", "8"}, {"content", "温泉"}})});
};

}  // namespace

std::unique_ptr<SampleModule> makeGuideModule(const ModuleContext& ctx) { return std::make_unique<GuideModule>(ctx); }

}  // namespace sample

/*
 * Answers the guide-side calls of the sample server: applying to be a guide, the guide data page,
 * tags and cancellation policies. The class is reached through its factory at the end, and its
 * dispatcher matches a call's exact path to one private handler. Handlers keep no state of their
 * own between calls; they read and change the shared world, keyed by the caller's uid. An
 * application and a data submission are stored as separate records there, and one helper merges
 * them with the account's fields for both the data page and the completeness figure. Tags and
 * policies are added by one call and picked by id in a later data submission, so they must exist
 * before they are chosen.
 */
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "DoorBounds.h"
#include "NoticeOutbox.h"
#include "SampleModule.h"
#include "pages/PageKit.h"
#include "platform/foundation/Text.h"

namespace sample {

namespace {

using plat::Value;

// The guide's own paths: applying, the service cities, the data's completeness.
class GuideModule : public SampleModule {
public:
    explicit GuideModule(const ModuleContext& ctx) : ctx_(ctx) {}

    // An empty result means the path is not one of these; it is not an error reply. Paths are
    // compared whole, so a longer path with the same beginning does not match.
    std::optional<ModuleReply> handle(ModuleCall& c) override {
        // Each city under its "area_index", the pinyin initial of its name.
        if (c.path == "/area/getCitys") return moduleOk(ctx_.data->cities);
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
    // The refusals all return before the document is marked, the form stored and the status set,
    // so a refused application leaves those three as they were. Keep any new check above them.
    ModuleReply apply(ModuleCall& c) {
        if (c.badPlainText) return moduleBadArgs();
        // Must stay ahead of the steps below, which dereference c.user.
        if (!c.signedIn()) return moduleNoSession();
        for (const char* key : {"realPic", "idcard", "area_city", "realName", "card_num", "major", "weixin"})
            if (c.arg(key).empty()) return moduleBadArgs();
        // As long as the application form's fields let each be.
        if (auto refused = refuseOverLong(c.args, {{"realName", 50, "真实姓名"},
                                                   {"card_num", 100, "证件号码"},
                                                   {"major", 50, "职业"},
                                                   {"weixin", 50, "微信号"},
                                                   {"area_city", 20, "城市"}}))
            return *refused;
        // Its notice is never dropped: past those its owner may have waiting, refused before any change.
        if (auto past = NoticeOutbox::pastBound(*ctx_.world, c.uid)) return moduleFail("0001", past->c_str());
        // Under review until the sample's review accepts it (at the applicant's next log-in).
        Value form = Value::object({{"status", "12"}});
        // All seven values go in as sent; the loop after this replaces the two photos with the
        // addresses they are shown from.
        for (const char* key : {"realPic", "idcard", "area_city", "realName", "card_num", "major", "weixin"})
            form.set(key, c.arg(key));
        // The two photos are the applicant's own uploads, kept by the address
        // they are shown from.
        std::string document;
        for (const char* key : {"realPic", "idcard"}) {
            // Yields a name only for an upload of this account. The name is what keepAsDocument
            // needs, while the form stores the address made from it.
            const auto name = ctx_.world->ownUpload(c.arg(key), c.uid);
            if (!name) return moduleBadArgs();
            form.set(key, ctx_.world->pictureAddress(*name));
            // Only remembered here: marking it at once would leave a marked document behind if a
            // later check in this loop refused the call.
            if (std::string_view(key) == "idcard") document = *name;
        }
        // The document photo is shown to its owner alone; the own photo is the guide's public face.
        ctx_.world->keepAsDocument(document);
        // Told once per application received: the same one sent again tells nothing.
        const plat::Value* was = ctx_.world->applications.get(c.uid);
        // Worked out before the two writes below, which would make the old form and status equal
        // to the new ones. An identical form still counts as changed when the account's status has
        // moved away from "12" since.
        const bool changed = !was || *was != form || (*c.user)["guide_status"].stringValue() != "12";
        ctx_.world->applications[c.uid] = form;
        c.user->set("guide_status", "12");
        if (changed) ctx_.world->notice(c.uid, "我们已收到你的向导申请，审核结果会在这里通知你。");
        return moduleOk();
    }

    // Replies with a fraction from 0 to 1 in steps of a hundredth, over 13 items: the eleven
    // record fields in the list, the tags and the album.
    ModuleReply completeness(ModuleCall& c) {
        if (!c.signedIn()) return moduleNoSession();
        const std::string status = (*c.user)["guide_status"].stringValue();
        // Both refused statuses are answered in words; a status such as "22", set when guide data
        // is sent, goes on to the count.
        if (status == "10" || status == "12") return moduleFail("0001", "你还不是向导");
        // The share of the guide data page's items that are filled in, the
        // data under review included.
        const Value d = dataRecord(c);
        const Value sent = ctx_.world->guideDataOf(c.uid);
        int filled = 0, items = 0;
        auto count = [&](bool has) {
            ++items;
            filled += has ? 1 : 0;
        };
        for (const char* key : {"icon", "realName", "user_id", "area_name", "major", "present_content", "idcard",
                                "fis_phote", "present_photo", "wx_openid", "back_order"})
            count(!d[key].stringValue().empty());
        // Tags and album are not part of the merged record, so they are counted from the
        // submission itself.
        count(sent["tags"].count() > 0);
        // At least three pictures are needed. A sample guide with no album of its own passes on
        // the four sample moments, but one who sent two pictures does not, since an own album
        // replaces the samples entirely.
        count(albumOf(sent, c.uid).count() >= 3);
        // The integer division cuts off rather than rounds: 10 of 13 items gives 1000 / 13 = 76,
        // so 0.76. Only 13 of 13 gives 1.
        return moduleOk(Value(double(filled * 100 / items) / 100));
    }

    // The guide data page's record: what the guide sent for review (else
    // what travellers see of the guide) with the account's own fields.
    Value dataRecord(ModuleCall& c) const {
        const Value d = ctx_.world->guideDataOf(c.uid);
        const Value& u = *c.user;
        // The city and the document photo the application sent; the sample's
        // own guides start with the sample's pictures, a new guide with none.
        const Value* city = ctx_.world->guide(c.uid);
        // Looked up with find, so reading the page adds no application. Without one, the empty
        // object makes the document photo below read as empty.
        const auto sentForm = ctx_.world->applications.find(c.uid);
        const Value form = sentForm != ctx_.world->applications.end() ? sentForm->second : Value::object();
        const bool sample = ctx_.world->isSampleGuide(c.uid);
        // The common start of the sample pictures' addresses: for uid "7" the home picture is the
        // host followed by "/pic/guide/7-home.jpg".
        const std::string pic = sample ? ctx_.host + "/pic/guide/" + c.uid + "-" : std::string();
        // An empty value counts as not sent, so clearing a field brings its fallback back.
        auto either = [&](const char* key, const std::string& fallback) {
            const std::string v = d[key].stringValue();
            return v.empty() ? fallback : v;
        };
        // Gives an empty text for a guide who is not a sample one, which the completeness count
        // then takes as an item not filled in.
        auto samplePicture = [&](const char* name) { return sample ? pic + name : std::string(); };
        // The document photo has three sources in order: the guide data's own "idcard", then the
        // application's, then the sample picture. This line settles the last two and the record
        // below puts the first ahead of them.
        const std::string document =
            form["idcard"].stringValue().empty() ? samplePicture("passport.jpg") : form["idcard"].stringValue();
        return Value::object({{"icon", either("icon", u["icon"].stringValue())},
                              {"realName", u["realName"].stringValue()},
                              {"user_id", u["user_id"].stringValue()},
                              {"area_name", city ? (*city)["area_city"].stringValue() : ""},
                              {"area_country_name", city ? (*city)["area_country"].stringValue() : ""},
                              {"major", u["major"].stringValue()},
                              {"present_content", d["present_content"].stringValue()},
                              {"idcard", either("idcard", document)},
                              {"back_order", d["back_order"].stringValue()},
                              {"back_name", d["back_name"].stringValue()},
                              {"fis_phote", either("fis_phote", samplePicture("home.jpg"))},
                              {"present_photo", either("present_photo", samplePicture("cover.jpg"))},
                              {"wx_openid", d["wx_openid"].stringValue()},
                              {"weixin_nickName", d["weixin_nickName"].stringValue()},
                              {"aliacc", d["aliacc"].stringValue()}});
    }

    // The album as travellers see it: the guide's own pictures, else the sample's moments.
    Value albumOf(const Value& d, const std::string& uid) const {
        // One own picture is enough to hide all the sample moments; the two sets are never mixed.
        if (d["album"].isArray() && d["album"].count() > 0) return d["album"];
        Value album = Value::array();
        // The sample test sits in the loop's condition, so for other guides the loop does not run
        // and the album stays empty.
        for (int i = 1; i <= 4 && ctx_.world->isSampleGuide(uid); ++i) album.push(ctx_.host + "/pic/moment/" + uid + "_" + std::to_string(i) + ".jpg");
        return album;
    }

    ModuleReply guideData(ModuleCall& c) {
        if (!c.signedIn()) return moduleNoSession();
        const Value d = ctx_.world->guideDataOf(c.uid);
        Value images = Value::array();
        int n = 0;
        // Held in a named local because the loop below goes over its items, and a temporary here
        // might not live as long as the loop.
        const Value album = albumOf(d, c.uid);
        // The ids are made from the position, "700", "701" and so on, so a picture's id changes
        // when the album's order does. They are not stored.
        for (const auto& url : album.items())
            images.push(Value::object({{"userphotoId", std::to_string(700 + n++)}, {"imgUrl", url}}));
        const Value tags = d["tags"].isArray() ? d["tags"] : Value::array();
        return moduleOk(Value::object({{"ls", dataRecord(c)}, {"lsTig", tags}, {"lsImg", images}}));
    }

    // Sent for review: it becomes what travellers see when approved.
    ModuleReply saveGuideData(ModuleCall& c) {
        if (c.badPlainText) return moduleBadArgs();
        if (!c.signedIn()) return moduleNoSession();
        SampleWorld& w = *ctx_.world;
        if (auto refused = refuseOverLong(c.args, {{"present_content", 80, "个人简介"},
                                                   {"weixin_nickName", 50, "微信昵称"},
                                                   {"wx_openid", 64, "微信"},
                                                   {"aliacc", 50, "支付宝账号"},
                                                   {"back_order", 20, "退订政策"}}))
            return *refused;
        // Starts from what the guide has already, so fields the call leaves out keep their values,
        // while a field sent empty is cleared.
        Value d = w.guideDataOf(c.uid);
        for (const char* key : {"icon", "present_content", "back_order", "present_photo", "fis_phote", "wx_openid",
                                "weixin_nickName", "aliacc"})
            if (c.hasArg(key)) d.set(key, c.arg(key));
        // Pictures are the guide's own uploads or this server's, kept by the
        // address they are shown from; any other address is refused.
        for (const char* key : {"icon", "present_photo", "fis_phote"}) {
            if (!c.hasArg(key)) continue;
            // The loop above has already put the raw sent value in d; here it is checked and
            // replaced by the address to keep. Pictures the call did not send are left alone.
            const auto address = w.keptPicture(d[key].stringValue(), c.uid);
            if (!address) return moduleBadArgs();
            d.set(key, *address);
        }
        // Looked up even when the call names no policy, so the choice already held must still
        // resolve to one.
        const Value chosen = w.policy(c.uid, d["back_order"].stringValue());
        if (!chosen.isObject()) return moduleFail("0001", "退订政策不存在");
        // The name is taken from the policy found, not from the call, so the stored id and name
        // belong together.
        d.set("back_name", chosen["name"].stringValue());
        // The sent list replaces the whole album. Sent empty, it stores an empty album, and
        // albumOf then falls back as for a guide without pictures.
        if (c.hasArg("imgUrl")) {
            Value album = Value::array();
            const auto sent = split(c.arg("imgUrl"));
            for (const auto& url : sent) {
                const auto address = w.keptPicture(url, c.uid);
                if (!address) return moduleBadArgs();
                album.push(*address);
            }
            d.set("album", album);
        }
        if (c.hasArg("tig_ids")) {
            // Each one the guide can see: chosen before, common or the guide's own.
            Value tags = Value::array();
            // The earlier choice is searched first, so a tag chosen before keeps its stored record
            // even if the pool no longer offers it.
            const Value before = d["tags"], seen = tagsSeenBy(c.uid);
            for (const auto& id : split(c.arg("tig_ids"))) {
                // Points into one of the two lists above, which must therefore outlive its use.
                // The first match wins.
                const Value* found = nullptr;
                for (const Value* list : {&before, &seen})
                    for (const auto& t : list->items())
                        if (!found && t["ID"].stringValue() == id) found = &t;
                // One unknown id refuses the whole submission, including fields already put in d.
                if (!found) return moduleFail("0001", "标签不存在");
                tags.push(*found);
            }
            d.set("tags", tags);
        }
        w.guideSubmissions[c.uid] = d;
        c.user->set("guide_status", "22");
        return moduleOk();
    }

    // The tags a guide can choose from: the common ones, then the guide's own
    // in the order they were added; never another guide's.
    Value tagsSeenBy(const std::string& uid) const {
        Value seen = commonTags_;
        // Rebuilt with the id and text alone, leaving out the owner. tagList compares whole
        // records, so this shape must stay the same as the one saveGuideData stores for a chosen
        // tag.
        for (const Value* t : ctx_.world->ownedBy(ctx_.world->guideTags, uid))
            seen.push(Value::object({{"ID", (*t)["ID"].stringValue()}, {"content", (*t)["content"].stringValue()}}));
        return seen;
    }

    ModuleReply tagList(ModuleCall& c) {
        if (!c.signedIn()) return moduleNoSession();
        const Value d = ctx_.world->guideDataOf(c.uid);
        const Value chosen = d["tags"].isArray() ? d["tags"] : Value::array();
        Value pool = Value::array();
        const Value seen = tagsSeenBy(c.uid);
        for (const auto& t : seen.items()) {
            bool taken = false;
            // Compares id and text together, not the id alone: a chosen tag whose text differs
            // from the pool's would be listed on both sides.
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
        if (auto refused = refuseOverLong(text, {"content", 20, "标签"})) return *refused;
        // The guide's own, under an id no tag ever had.
        SampleWorld& w = *ctx_.world;
        // Only the guide's own tags count towards the bound, not the eight common ones, and it is
        // tested before an id is drawn.
        if (auto past = pastOwnerBound(Owned::OwnTags, w.ownedBy(w.guideTags, c.uid).size()))
            return moduleFail("0001", past->c_str());
        const std::string id = w.newOwnedId(w.guideTags, "guideTag", 100);
        w.guideTags[id] = Value::object({{"ID", id}, {"content", text}, {"owner", c.uid}});
        // The new tag's id goes back as "tigId", whereas the tag lists carry it as "ID".
        return moduleOk(Value::object({{"tigId", id}, {"content", text}}));
    }

    // The policies a guide can choose: the three standard ones and the guide's own.
    ModuleReply policyPage(ModuleCall& c) {
        namespace pg = sample::pages;
        const std::string uid = c.query.count("uid") ? c.query.at("uid") : "";
        const std::string current = c.query.count("back_order_id") ? c.query.at("back_order_id") : "";
        std::vector<Value> list;
        for (const char* id : {"1", "2", "3"}) list.push_back(ctx_.world->policy(uid, id));
        // Uses find so that showing the page creates no entry for a guide without policies. Own
        // policies follow the three standard ones in the order they were added.
        if (auto it = ctx_.world->customPolicies.find(uid); it != ctx_.world->customPolicies.end())
            for (const auto& p : it->second.items()) list.push_back(p);
        std::string body = "<ul class=\"list\">";
        for (const auto& p : list) {
            const std::string id = p["id"].stringValue(), name = p["name"].stringValue();
            // What the "choose" action hands over: the policy's id and name as JSON text.
            const std::string arg = Value::object({{"id", id}, {"name", name}}).toJson();
            std::string terms;
            const Value lines = SampleWorld::policyLines(p);
            // Names and term lines are escaped before they join the markup, since a policy's name
            // is text a guide typed.
            for (const auto& line : lines.items())
                terms += "<br><span class=\"muted\">" + pg::escape(line.stringValue()) + "</span>";
            body += "<li>" +
                    pg::action("choose", arg,
                               "<span class=\"name\">" + pg::escape(name) + (id == current ? " ✓" : "") + "</span>" + terms) +
                    "</li>";
        }
        body += "</ul><p class=\"bar\">" + pg::action("add", "", "+ 自定义退订政策", "btn") + "</p>";
        return moduleHtml(pg::document("退订政策", body, "", false));
    }

    // A tier as the editor sends it: "days,per cent", with days from 31 down
    // to 1 and per cents from 100 down to 10 in tens, both falling tier by tier.
    ModuleReply addPolicy(ModuleCall& c) {
        if (c.badPlainText) return moduleBadArgs();
        if (!c.signedIn()) return moduleNoSession();
        const std::string name = c.arg("name");
        const Value& sent = c.args["backorder"];
        // The name's limit is counted in UTF-16 units, so a character that needs a surrogate pair
        // takes two of the ten. Exactly three tiers are required.
        if (name.empty() || plat::utf16Length(name) > 10 || !sent.isArray() || sent.count() != 3) return moduleBadArgs();
        Value tiers = Value::array();
        // One step beyond the highest values allowed, so the first tier passes the same "less than
        // the last" test as the others: 31 is below 32 and 100 is below 110.
        int64_t lastDays = 32, lastPercent = 110;
        for (const auto& t : sent.items()) {
            const auto parts = split(t.stringValue());
            if (parts.size() != 2 || !wholeNumber(parts[0]) || !wholeNumber(parts[1])) return moduleBadArgs();
            const int64_t days = std::stoll(parts[0]), percent = std::stoll(parts[1]);
            // With "7,50", "3,30", "1,10" each pair is below the one before and all pass. "7,50"
            // followed by "7,30" is refused, because the days must strictly fall.
            if (days < 1 || days >= lastDays || percent < 10 || percent >= lastPercent || percent % 10 != 0)
                return moduleBadArgs();
            lastDays = days;
            lastPercent = percent;
            tiers.push(Value::array({Value(days), Value(percent)}));
        }
        // Read through a const view, so counting does not create an entry; a guide with none yet
        // counts as 0.
        const Value* kept = std::as_const(ctx_.world->customPolicies).get(c.uid);
        const size_t held = kept ? kept->count() : 0;
        if (auto past = pastOwnerBound(Owned::CustomPolicies, held)) return moduleFail("0001", past->c_str());
        // The 100 keeps own ids apart from the standard "1" to "3": a counter value of 5 gives
        // "105".
        const std::string id = std::to_string(100 + ctx_.world->next("policy"));
        // Indexing makes the guide's entry when there is none, so it comes after the last refusal;
        // a new entry is then turned into an array.
        Value& mine = ctx_.world->customPolicies[c.uid];
        if (!mine.isArray()) mine = Value::array();
        mine.push(Value::object({{"id", id}, {"name", name}, {"tiers", tiers}}));
        return moduleOk();
    }

    // At most three digits, which keeps std::stoll from throwing on a sign, a letter or an
    // overflow. Leading zeros pass, so "007" reads as 7.
    static bool wholeNumber(const std::string& s) {
        return !s.empty() && s.size() <= 3 && s.find_first_not_of("0123456789") == std::string::npos;
    }

    // Empty pieces are dropped: "a,,b," gives "a" and "b", and an empty text gives no pieces. In
    // addPolicy this means "7,,50" still counts as two parts.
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
    // Chosen tags are stored with both id and text. Changing a text here would make tags chosen
    // earlier differ from the pool, and tagList would then show both the old and the new one.
    const Value commonTags_ = Value::array({Value::object({{"ID", "1"}, {"content", "美食"}}), Value::object({{"ID", "2"}, {"content", "摄影"}}),
                                Value::object({{"ID", "3"}, {"content", "购物"}}), Value::object({{"ID", "4"}, {"content", "历史"}}),
                                Value::object({{"ID", "5"}, {"content", "日语"}}), Value::object({{"ID", "6"}, {"content", "亲子"}}),
                                Value::object({{"ID", "7"}, {"content", "徒步"}}), Value::object({{"ID", "8"}, {"content", "温泉"}})});
};

}  // namespace

// The class is local to this file, so this is how the rest of the program obtains it, seen only as
// a SampleModule.
std::unique_ptr<SampleModule> makeGuideModule(const ModuleContext& ctx) { return std::make_unique<GuideModule>(ctx); }

}  // namespace sample

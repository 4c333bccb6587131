/*
 * Answers a guide's requests by path: handle() picks one method, which checks its input first and
 * writes to the world's store last, so a refused call leaves the account, lines and moments as
 * they were. Lines and moments carry an owner field that lookups filter on and that is taken off
 * before a record is answered. Sample records are seeded before a line or moment path is
 * dispatched, so they exist before the first read or write. The list page answers HTML; the other
 * paths answer a ModuleReply of data or a refusal.
 */
#include <cstdio>
#include <ctime>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "DoorBounds.h"
#include "NoticeOutbox.h"
#include "SampleModule.h"
#include "StrictNumbers.h"
#include "pages/PageKit.h"
#include "platform/foundation/Text.h"

namespace sample {

namespace {

using plat::Value;

// The first-generation guide screens' paths: the step-by-step application,
// services, the fixed policy, payout accounts, free-travel lines and their
// list page, and the wonderful-moment pictures. All of it is kept in the
// world's store: lines and moments each a record of its own, owned by its
// guide (SampleWorld::freeTravelLines, moments); the payout and policy keys
// in the account's own record.
class EarlierGuideModule : public SampleModule {
public:
    // The world is dereferenced here to bind world_, so ctx.world must already be set, and the
    // world must outlive this module.
    explicit EarlierGuideModule(const ModuleContext& ctx) : ctx_(ctx), world_(*ctx.world) {}

    // Returns nullopt for a path that is not handled here, which is different from a refusal: a
    // refusal is a reply. Seeding comes before the dispatch, so the chosen method already sees the
    // sample records.
    std::optional<ModuleReply> handle(ModuleCall& c) override {
        // The paths that read or write lines or moments. A new path touching either store belongs
        // here too; otherwise it could run before the sample records are made and take an id ahead
        // of them.
        static const std::set<std::string> kept = {"/arealine/guide/all/list", "/arealine/detail", "/arealine/add",
                                                   "/arealine/update", "/userphoto/query/type1", "/userphoto/set/type1"};
        if (kept.count(c.path)) seedSample();
        if (c.path == "/member2guide/save/wapuser") return apply(c);
        if (c.path == "/personal/setservices") return setServices(c);
        if (c.path == "/personal/setbackorder") return setPolicy(c);
        if (c.path == "/personal/upWxOpenid") return bindWeChat(c);
        if (c.path == "/personal/upAliAcc") return bindAlipay(c);
        if (c.path == "/arealine/guide/all/list") return listPage(c);
        if (c.path == "/arealine/detail") return detail(c);
        // Both paths share one method, so that a new line and a changed one pass the same checks;
        // saveLine looks at the path again only when it comes to store the record.
        if (c.path == "/arealine/add" || c.path == "/arealine/update") return saveLine(c);
        if (c.path == "/userphoto/query/type1") return moments(c);
        if (c.path == "/userphoto/set/type1") return setMoments(c);
        return std::nullopt;
    }

    // Counts the account's free-travel lines; moments are not part of the figure.
    size_t keptFor(const std::string& uid) const override { return world_.ownedBy(world_.freeTravelLines, uid).size(); }

private:
    // The sample guide's own lines and moments, made once in the world before
    // any other line or moment takes an id, and from then on his to change.
    void seedSample() {
        const std::string mark = std::string(kSampleGuide) + "/firstGuideWork";
        // The mark is set before any record is made, so seeding runs once. Checking for missing
        // records instead would bring back sample pictures that the guide has since removed
        // through setMoments.
        if (!world_.mark(world_.seeded, mark)) return;
        // line() leaves the owner out, so it is set here. Without it findLine would not match the
        // record to its guide, and the line could not be opened or updated.
        auto addLine = [&](const std::string& title, const std::string& content, int days,
                           const std::vector<std::vector<std::string>>& plan) {
            const std::string id = world_.newOwnedId(world_.freeTravelLines, "freeTravelLine", 5000);
            Value l = line(id, title, content, days, plan);
            l.set("owner", kSampleGuide);
            world_.freeTravelLines[id] = l;
        };
        // The day count is passed apart from the plan and nothing compares them here: 3 goes with
        // three inner lists, one per day. saveLine enforces the same match for lines that guides
        // send.
        addLine("东京经典三日", "浅草寺-上野公园-银座", 3,
                {{"浅草寺参拜，仲见世商店街小吃", "隅田川游船"}, {"上野公园与国立博物馆", "阿美横町购物"},
                 {"银座漫步", "筑地场外市场午餐"}});
        addLine("镰仓一日", "镰仓大佛-鹤冈八幡宫-江之岛", 1, {{"镰仓大佛", "小町通午餐", "江之岛看日落"}});
        // Makes three moments whose pictures differ only by the number at the end: 1001-1.jpg,
        // 1001-2.jpg and 1001-3.jpg.
        for (int i = 1; i <= 3; ++i) {
            const std::string id = world_.newOwnedId(world_.moments, "moment", 8000);
            world_.moments[id] =
                Value::object({{"id", id},
                               {"img", ctx_.host + "/pic/moment/" + kSampleGuide + "-" + std::to_string(i) + ".jpg"},
                               {"owner", kSampleGuide}});
        }
    }
    // A kept record as its answer gives it: without its owner.
    static Value shown(const Value& record) {
        // Works on a copy, so that removing the owner changes the answer and not the stored
        // record, which still needs it for ownership checks.
        Value v = record;
        v.remove("owner");
        return v;
    }

    // Builds a seeded line in the shape saveLine stores. The plan is kept as JSON text, not as a
    // nested value: two days holding a, b and c become [["a","b"],["c"]]. The day count is text as
    // well, and the price table is the same for each seeded line.
    static Value line(const std::string& id, const std::string& title, const std::string& content, int days,
                      const std::vector<std::vector<std::string>>& plan) {
        Value detail = Value::array();
        for (const auto& day : plan) {
            Value items = Value::array();
            for (const auto& item : day) items.push(item);
            detail.push(items);
        }
        return Value::object({{"line_id", id},
                              {"line_title", title},
                              {"line_content", content},
                              {"day", std::to_string(days)},
                              {"line_detail", detail.toJson()},
                              {"setprice", R"({"price":["800.00","1400.00","1900.00"]})"}});
    }

    // Every refusal comes before the first write. Once the form is stored, the status and the
    // notice follow without another way out, so a half-made application is not left behind.
    ModuleReply apply(ModuleCall& c) {
        if (c.badPlainText) return moduleBadArgs();
        if (!c.signedIn()) return moduleNoSession();
        // Only these fields are required. The others in the limits below may be missing, and the
        // two picture lists are optional too.
        for (const char* key : {"email", "qq", "weixin", "birthDate", "area_city", "present_title", "present_content",
                                "present_photo"})
            if (c.arg(key).empty()) return moduleFail("0001", "申请资料不完整");
        if (c.arg("present_content").size() < 100) return moduleFail("0001", "个人介绍不能少于100字");
        // As long as the application's pages let each be, or a sensible length where they set none.
        if (auto refused = refuseOverLong(c.args, {{"present_title", 20, "标题"},
                                                   {"present_content", 500, "个人介绍"},
                                                   {"area_content", 500, "城市介绍"},
                                                   {"feat_content", 500, "城市特色"},
                                                   {"email", 100, "邮箱"},
                                                   {"qq", 20, "QQ"},
                                                   {"weixin", 50, "微信号"},
                                                   {"sex", 10, "性别"},
                                                   {"birthDate", 20, "出生日期"},
                                                   {"birthAddress", 50, "籍贯"},
                                                   {"area_country", 20, "国家"},
                                                   {"area_city", 20, "城市"},
                                                   {"area_year", 10, "居住年限"},
                                                   {"area_identity", 10, "身份"},
                                                   {"degress", 10, "学历"},
                                                   {"school", 50, "所在学校"},
                                                   {"major", 50, "当前职业"},
                                                   {"carType", 50, "车型"},
                                                   {"carzNum", 10, "座位数"}}))
            return *refused;
        // What the application screen sends, no more: the photos among it are
        // the applicant's own uploads, kept by the address they are shown from.
        static const char* keys[] = {"email", "qq", "weixin", "sex", "birthDate", "birthAddress", "area_country",
                                     "area_city", "area_year", "area_identity", "degress", "school", "major", "carType",
                                     "carzNum", "present_title", "present_content", "area_content", "feat_content"};
        // The form is built from a fixed list of keys, so anything else in the request is dropped.
        // A key that was not sent is left out of the record rather than stored as empty.
        Value form = Value::object();
        for (const char* key : keys)
            if (c.hasArg(key)) form.set(key, c.arg(key));
        if (!ctx_.world) return moduleFail("0001", "图片不存在，请重新上传");
        // Its notice is never dropped: past those its owner may have waiting, refused before any change.
        if (auto past = NoticeOutbox::pastBound(*ctx_.world, c.uid)) return moduleFail("0001", past->c_str());
        // Turns what the client sent into the address to store, or nullopt if it is not this
        // account's upload. Storing the result, not the sent text, gives the same picture one form
        // however it was named.
        const auto kept = [&](const std::string& sent) -> std::optional<std::string> {
            const auto name = ctx_.world->ownUpload(sent, c.uid);
            if (!name) return std::nullopt;
            return ctx_.world->pictureAddress(*name);
        };
        const auto cover = kept(c.arg("present_photo"));
        if (!cover) return moduleFail("0001", "图片不存在，请重新上传");
        form.set("present_photo", *cover);
        // Three places each, any of them still empty.
        for (const char* key : {"type1imgs", "type2imgs"}) {
            // A list that was not sent leaves no key in the form. As the form replaces the earlier
            // application whole, a list from that one is not carried over.
            if (!c.hasArg(key)) continue;
            std::vector<std::string> places;
            for (const auto& sent : plat::componentsSeparatedBy(c.arg(key), ",")) {
                // An empty place stays empty instead of being looked up, so positions hold: "a,,b"
                // is stored as the address of a, nothing, then the address of b. One unknown
                // picture refuses the whole application.
                const auto address = sent.empty() ? std::optional<std::string>("") : kept(sent);
                if (!address) return moduleFail("0001", "图片不存在，请重新上传");
                places.push_back(*address);
            }
            form.set(key, plat::join(places, ","));
        }
        // Told once per application received: the same one sent again tells nothing.
        const plat::Value* was = ctx_.world->applications.get(c.uid);
        // Must be worked out before the next statement: was points into the store, and after the
        // assignment it would be compared with the new form itself. The status counts as well, so
        // the same form sent again after the status has moved away from "12" is a new application
        // and gives a notice.
        const bool changed = !was || *was != form || (*c.user)["guide_status"].stringValue() != "12";
        ctx_.world->applications[c.uid] = form;
        // Under review until someone at the service decides.
        c.user->set("guide_status", "12");
        if (changed) ctx_.world->notice(c.uid, "我们已收到你的向导申请，审核结果会在这里通知你。");
        return moduleOk();
    }

    // All fourteen switches must be sent, or nothing is saved. Each is reduced to "0" or "1": only
    // an exact "0" is off, so "5" is stored as "1".
    ModuleReply setServices(ModuleCall& c) {
        if (c.badPlainText) return moduleBadArgs();
        if (!c.signedIn()) return moduleNoSession();
        static const char* keys[] = {"tp_run", "tp_car",    "pp_run", "pp_car", "perroom", "hotelroom", "localroom",
                                     "arder",  "perarea",   "perfood", "localarea", "money", "wash",   "proshop"};
        Value services = Value::object();
        for (const char* k : keys) {
            if (!c.hasArg(k)) return moduleBadArgs();
            services.set(k, c.arg(k) == "0" ? "0" : "1");
        }
        // At least one of the first four must be on. With tp_car "1" and the other three "0" the
        // call passes; with all four "0" it is refused, whatever the remaining ten say.
        if (services["tp_run"].stringValue() == "0" && services["tp_car"].stringValue() == "0" &&
            services["pp_run"].stringValue() == "0" && services["pp_car"].stringValue() == "0")
            return moduleFail("0001", "前面四种服务必须选择一种");
        // The account's own record: the next log-in answers with it.
        if (c.account) c.account->services = services;
        return moduleOk();
    }

    // The changes field works as a lock. If it is not a string, the policy may be set; setting it
    // writes "A", which holds no 'B', so the next call is refused. A value containing 'B' opens it
    // for one more change, as that change writes "A" again.
    ModuleReply setPolicy(ModuleCall& c) {
        if (c.badPlainText) return moduleBadArgs();
        if (!c.signedIn()) return moduleNoSession();
        const std::string id = c.arg("backorder");
        if (id != "1" && id != "2" && id != "3") return moduleBadArgs();
        const Value changes = (*c.user)["changes"];
        if (changes.isString() && changes.stringValue().find('B') == std::string::npos)
            return moduleFail("0001", "亲,你已设置过退订政策,不能再设置了");
        c.user->set("back_order", id);
        c.user->set("changes", "A");
        return moduleOk();
    }

    // A later call replaces the earlier id, with no count of changes as bindAlipay keeps. The
    // stored value is echoed in the answer.
    ModuleReply bindWeChat(ModuleCall& c) {
        if (c.badPlainText) return moduleBadArgs();
        if (!c.signedIn()) return moduleNoSession();
        const std::string id = c.arg("wxopenid");
        if (id.empty()) return moduleBadArgs();
        if (auto refused = refuseOverLong(id, {"wxopenid", 64, "微信"})) return *refused;
        c.user->set("wx_openid", id);
        return moduleOk(Value::object({{"wx_openid", id}}));
    }

    ModuleReply bindAlipay(ModuleCall& c) {
        if (c.badPlainText) return moduleBadArgs();
        if (!c.signedIn()) return moduleNoSession();
        const std::string account = c.arg("aliacc");
        if (account.empty()) return moduleFail("0001", "请输入你的支付宝账号！");
        if (auto refused = refuseOverLong(account, {"aliacc", 50, "支付宝账号"})) return *refused;
        // The account's own count is the one count: what the log-in answers is what this checks.
        const auto changes = countOr((*c.user)["aliacc_Num"], 0);
        // An unreadable or negative count refuses the change. Taking it as zero would hand out
        // fresh changes and overwrite the kept value.
        if (!changes || *changes < 0) {
            std::fprintf(stderr, "sample server: the kept aliacc_Num of account %s cannot be read; it is left as it is\n",
                         c.uid.c_str());
            return moduleFail("0001", "支付宝账号的修改次数无法读取，暂不能修改");
        }
        // The count is of changes already made: 0 and 1 pass and are stored as "1" and "2"; at 2
        // the call is refused and the account is left alone.
        if (*changes >= 2) return moduleFail("0001", "一年只能修改两次支付宝账号");
        const std::string count = countText(*changes + 1);
        // Widened to long long before multiplying, because the result outgrows 32 bits: 1700000000
        // becomes 1700000000000.
        const std::string when = std::to_string(static_cast<long long>(world_.now()) * 1000);  // the world's clock, as every stamp
        c.user->set("aliacc", account);
        c.user->set("aliacc_Num", count);
        c.user->set("aliacc_Time", when);
        return moduleOk(Value::object({{"aliacc", account}, {"aliacc_Num", count}, {"aliacc_Time", when}}));
    }

    // Builds the page from the guide_uid in the query, which reads as empty text when it is
    // missing. A guide without lines gets a hint to add one instead of an empty list.
    ModuleReply listPage(ModuleCall& c) {
        const std::string uid = c.query.count("guide_uid") ? c.query.at("guide_uid") : "";
        std::string body;
        const auto found = world_.ownedBy(world_.freeTravelLines, uid);
        if (found.empty()) {
            body = "<p class=\"empty\">还没有自由行线路，点右上角“新增”添加一条吧。</p>";
        } else {
            for (const Value* kept : found) {
                const Value& l = *kept;
                // The title, content and day are text from the record, so each is escaped before
                // it is joined to the markup. The finished piece is markup itself and must not be
                // escaped a second time.
                std::string inner = "<h3>" + pages::escape(l["line_title"].stringValue()) + "</h3><p>" +
                                    pages::escape(l["line_content"].stringValue()) + "</p><p class=\"muted\">" +
                                    pages::escape(l["day"].stringValue()) + "天</p>";
                body += pages::action("sendDataFromClient", l["line_id"].stringValue(), inner, "card");
            }
        }
        return moduleHtml(pages::document("自由行管理", body));
    }

    // The guide's own line of that id; null for another guide's.
    const Value* findLine(const std::string& uid, const std::string& id) const {
        // A missing line and another guide's line both give null, so callers answer the two alike.
        // The pointer leads into the store, so use it before that record is changed.
        const Value* l = world_.freeTravelLines.get(id);
        return l && (*l)["owner"].stringValue() == uid ? l : nullptr;
    }

    ModuleReply detail(ModuleCall& c) {
        if (!c.signedIn()) return moduleNoSession();
        const std::string id = c.query.count("line_id") ? c.query.at("line_id") : "";
        const Value* l = findLine(c.uid, id);
        if (!l) return moduleFail("0001", "线路不存在");
        return moduleOk(shown(*l));
    }

    // Handles add and update alike: checks the text, then the plan, then the day count and the
    // price, and only then builds the record. An update must send the complete line, because
    // nothing is merged from the stored one.
    ModuleReply saveLine(ModuleCall& c) {
        if (c.badPlainText) return moduleBadArgs();
        if (!c.signedIn()) return moduleNoSession();
        const Value detail = c.args["line_detail"];
        if (c.arg("line_title").empty() || c.arg("line_content").empty() || !detail.isArray() || detail.count() == 0 ||
            c.arg("price").empty())
            return moduleBadArgs();
        // As many items a day, each as long, as the line editor lets them be.
        if (auto refused = refuseOverLong(c.args, {{"line_title", 15, "线路标题"},
                                                   {"line_content", 500, "线路简介"},
                                                   {"price", kMaxPriceText, "价格"},
                                                   {"day", 10, "天数"}}))
            return *refused;
        // Checks the shape as well as the size: each day must be a non-empty array of strings. Ten
        // items in a day pass and eleven are refused.
        for (size_t d = 0; d < detail.count(); ++d) {
            if (!detail[d].isArray() || detail[d].count() == 0) return moduleBadArgs();
            if (detail[d].count() > kItemsPerDay) return moduleFail("0001", "每天行程最多10条");
            for (const auto& item : detail[d].items()) {
                if (!item.isString()) return moduleBadArgs();
                if (auto refused = refuseOverLong(item.stringValue(), {"", 70, "每条行程"})) return *refused;
            }
        }
        // The editor's count of days: one to its ten.
        const auto days = countWithin(c.args["day"], 1, 10);
        if (!days) return moduleBadArgs();
        // The line's days are its plan's: its list shows the count, its detail the plan.
        if (size_t(*days) != detail.count()) return moduleFail("0001", "线路天数与行程天数不一致");
        // Filled in by refusePriceTable when the price is accepted. The record takes this text,
        // not the raw argument.
        std::string price;
        if (auto refused = refusePriceTable(c.arg("price"), price)) return *refused;
        Value record = Value::object({{"line_title", c.arg("line_title")},
                                      {"line_content", c.arg("line_content")},
                                      {"day", countText(*days)},
                                      {"line_detail", detail.toJson()},
                                      {"setprice", price}});
        // The owner comes from the session and not from the request, so a line is saved under the
        // account that sent it.
        record.set("owner", c.uid);
        if (c.path == "/arealine/update") {
            const std::string id = c.arg("line_id");
            // Looked up before the write, because the assignment below replaces whatever is held
            // under that id. This check keeps an update to lines the guide already owns.
            if (!findLine(c.uid, id)) return moduleFail("0001", "线路不存在");
            record.set("line_id", id);
            world_.freeTravelLines[id] = record;
        } else {
            // Bounded for each guide.
            if (auto past = pastOwnerBound(Owned::FreeTravelLines, world_.ownedBy(world_.freeTravelLines, c.uid).size()))
                return moduleFail("0001", past->c_str());
            // The id is taken after the owner's bound has been checked, so a refused line does not
            // use one up. It serves both as the store's key and as the line_id in the record.
            const std::string id = world_.newOwnedId(world_.freeTravelLines, "freeTravelLine", 5000);
            record.set("line_id", id);
            world_.freeTravelLines[id] = record;
        }
        return moduleOk();
    }

    // A guide with no moments gets an empty array, not a refusal.
    ModuleReply moments(ModuleCall& c) {
        if (!c.signedIn()) return moduleNoSession();
        Value list = Value::array();
        for (const Value* m : world_.ownedBy(world_.moments, c.uid)) list.push(shown(*m));
        return moduleOk(list);
    }

    // Removals and new pictures in one: each new picture is the guide's own
    // upload, kept by the server before the call came here (ModulePart::stored),
    // and its moment shows it from its address. Refused whole or made whole.
    ModuleReply setMoments(ModuleCall& c) {
        if (!c.signedIn()) return moduleNoSession();
        // Sets of ids, so an id named twice in delids counts as one removal. going takes only ids
        // found in mine, which keeps the subtraction below from wrapping under zero.
        std::set<std::string> mine, going;
        for (const Value* m : world_.ownedBy(world_.moments, c.uid)) mine.insert((*m)["id"].stringValue());
        const std::string del = c.form.count("delids") ? c.form.at("delids") : "";
        // Another guide's id, or one not held, removes nothing.
        for (const auto& id : plat::componentsSeparatedBy(del, ","))
            if (mine.count(id)) going.insert(id);
        // Measured as if the removals were already done, so a guide at the limit can swap pictures
        // in one call: holding 10, removing 3 and sending 2 is checked as 7 held and 2 more.
        if (auto past = pastOwnerBound(Owned::Moments, mine.size() - going.size(), c.files.size()))
            return moduleFail("0001", past->c_str());
        std::vector<std::string> pictures;
        for (const auto& f : c.files) {
            const auto name = world_.ownUpload(f.stored, c.uid);
            // Each file is resolved before anything is erased. One picture that fails here leaves
            // the old moments in place, including those named for removal.
            if (f.stored.empty() || !name) return moduleFail("0001", "图片不存在，请重新上传");
            pictures.push_back(world_.pictureAddress(*name));
        }
        // going holds copies of the ids, not pointers into the store, so erasing records while
        // walking it is sound.
        for (const auto& id : going) world_.moments.erase(id);
        for (const auto& img : pictures) {
            const std::string id = world_.newOwnedId(world_.moments, "moment", 8000);
            world_.moments[id] = Value::object({{"id", id}, {"img", img}, {"owner", c.uid}});
        }
        return moduleOk();
    }

    static constexpr size_t kItemsPerDay = 10;
    static constexpr const char* kSampleGuide = "1001";
    ModuleContext ctx_;
    // The same world that ctx_.world points to, so changes made through either name are seen
    // through the other.
    SampleWorld& world_;
};

}  // namespace

// The class sits in an unnamed namespace, so other source files cannot name it and get a module
// through this function, as the base type.
std::unique_ptr<SampleModule> makeEarlierGuideModule(const ModuleContext& ctx) {
    return std::make_unique<EarlierGuideModule>(ctx);
}

}  // namespace sample

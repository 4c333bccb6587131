// The first favourites and comments screens of the sample server: the
// account's favourite guides (its "user_collect"), taking a featured line out
// of its favourites, and the comments the account wrote — those of its rated
// orders first, then, made on first use, sample comments on the sample guides.

#include <algorithm>
#include <map>

#include "SampleModule.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Text.h"

namespace sample {

namespace {

using plat::Value;

class EarlierProfileModule : public SampleModule {
public:
    explicit EarlierProfileModule(const ModuleContext& ctx) : ctx_(ctx) {}

    std::optional<ModuleReply> handle(ModuleCall& c) override {
        const std::string& p = c.path;
        if (p != "/collect/list" && p != "/enjoy/addCollection" && p != "/comment/mycom") return std::nullopt;
        if (!c.signedIn() || !c.account) return moduleNoSession();
        if (p == "/collect/list") return moduleOk(favouriteGuides(c));
        if (p == "/enjoy/addCollection") return collectLine(c);
        return myComments(c);
    }

private:
    const Value* guide(const std::string& uid) const { return ctx_.world->guide(uid); }

    Value favouriteGuides(const ModuleCall& c) const {
        Value rows = Value::array();
        for (const auto& id : plat::componentsSeparatedBy(c.account->user["user_collect"].stringValue(), ","))
            if (const Value* g = guide(id)) rows.push(ctx_.world->guideRecord(*g));
        return rows;
    }

    // "status" "1" takes the line out of the favourites, "0" puts it in.
    ModuleReply collectLine(ModuleCall& c) const {
        const std::string id = c.arg("gameID"), status = c.arg("status");
        if (id.empty() || c.arg("userID").empty() || (status != "0" && status != "1")) return moduleBadArgs();
        if (c.arg("userID") != c.uid) return moduleFail("0001", "参数错误");
        bool known = false;
        for (const auto& l : ctx_.world->lines.items()) known = known || l["id"].stringValue() == id;
        if (!known) return moduleFail("0203", "线路不存在");
        auto& favs = c.account->favouriteLines;
        favs.erase(std::remove(favs.begin(), favs.end(), id), favs.end());
        if (status == "0") favs.push_back(id);
        return moduleOk();
    }

    ModuleReply myComments(const ModuleCall& c) {
        const int64_t size = Value(c.arg("pageSize")).intValue();
        const int64_t no = Value(c.arg("pageNo")).intValue();
        if (size < 1 || size > 100 || no < 1) return moduleBadArgs();
        Value all = Value::array();
        std::vector<std::pair<std::string, Value>> rated;
        for (const auto& [id, o] : ctx_.world->orders)
            if (o.buyer == c.uid)
                for (const auto& cm : o.comments.items()) rated.push_back({cm["com_createDate"].stringValue(), cm});
        std::sort(rated.begin(), rated.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& r : rated) all.push(r.second);
        for (const auto& cm : seeded(c).items()) all.push(cm);
        Value out = Value::array();
        for (int64_t i = (no - 1) * size; i < no * size && i < int64_t(all.count()); ++i) out.push(all[size_t(i)]);
        return moduleOk(out);
    }

    // Thirteen comments of the account on the sample guides (two pages),
    // older than anything it rates here.
    const Value& seeded(const ModuleCall& c) {
        auto [it, fresh] = seeded_.try_emplace(c.uid, Value::array());
        if (!fresh) return it->second;
        static const char* kTexts[] = {
            "向导非常热情，带我们去了很多当地人才知道的地方，下次还会再约！",
            "行程安排得很合理，讲解也很细致。",
            "准时、专业，照片拍得特别好看。",
            "美食推荐太棒了，每一家都很地道。",
            "整体不错，就是那天下雨有点可惜。",
        };
        static const char* kLevels[] = {"5", "4.5", "4", "3.5", "5"};
        const Value me = c.user ? *c.user : Value::object();
        std::string name = me["nickName"].stringValue();
        if (name.empty()) name = me["realName"].stringValue();
        if (name.empty()) name = "游客";
        const int64_t newest = 1717200000000LL;  // 2024-06-01
        const Value& guides = ctx_.data->guides;
        for (int j = 0; j < 13; ++j) {
            std::string imgs;
            if (j % 4 == 1 && guides.count() > 0) {
                std::vector<std::string> pics;
                for (int k = 0; k < 1 + j % 3; ++k)
                    pics.push_back(ctx_.host + "/pic/line/" + std::to_string(2001 + (j + k) % 45) + ".jpg");
                imgs = plat::join(pics, ",");
            }
            const Value& g = guides.count() ? guides[size_t(j) % guides.count()] : Value::object();
            it->second.push(Value::object({{"com_creatorIcon", me["icon"].stringValue()},
                                           {"com_creatorName", name},
                                           {"com_createDate", std::to_string(newest - int64_t(j) * 5 * 86400000LL)},
                                           {"com_level", kLevels[j % 5]},
                                           {"com_content", std::string("评价") + g["realName"].stringValue() + "：" +
                                                               kTexts[j % 5]},
                                           {"com_imgs", imgs},
                                           {"com_ow", g["uid"].stringValue()}}));
        }
        return it->second;
    }

    ModuleContext ctx_;
    std::map<std::string, Value> seeded_;
};

}  // namespace

std::unique_ptr<SampleModule> makeEarlierProfileModule(const ModuleContext& ctx) {
    return std::make_unique<EarlierProfileModule>(ctx);
}

}  // namespace sample

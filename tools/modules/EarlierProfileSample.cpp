// The first favourites and comments screens of the sample server: the
// account's favourite guides (its "user_collect"), taking a featured line out
// of its favourites, and the comments the account wrote on its rated orders.

#include <algorithm>
#include <utility>
#include <vector>

#include "SampleModule.h"
#include "StrictNumbers.h"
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

    // The comments of the account's rated orders, newest first; its
    // first-generation sample orders are made first, so a traveller finds
    // the comments of those rated among them.
    ModuleReply myComments(const ModuleCall& c) {
        const auto sized = strictCount(c.args["pageSize"]), asked = strictCount(c.args["pageNo"]);
        if (!sized || !asked) return moduleBadArgs();
        const int64_t size = *sized, no = *asked;
        if (size < 1 || size > 100 || no < 1) return moduleBadArgs();
        seedEarlierOrders(*ctx_.world, c.uid);
        // Under the account's name of today, as the guides' lists show them.
        const Value rated = ctx_.world->ratingsBy(c.uid);
        Value out = Value::array();
        // A page past the end is empty; pages are compared before they are multiplied.
        if (no - 1 > int64_t(rated.count()) / size) return moduleOk(out);
        for (int64_t i = (no - 1) * size; i < no * size && i < int64_t(rated.count()); ++i) out.push(rated[size_t(i)]);
        return moduleOk(out);
    }

    ModuleContext ctx_;
};

}  // namespace

std::unique_ptr<SampleModule> makeEarlierProfileModule(const ModuleContext& ctx) {
    return std::make_unique<EarlierProfileModule>(ctx);
}

}  // namespace sample

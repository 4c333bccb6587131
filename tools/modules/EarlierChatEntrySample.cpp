// The chat road's one server call: a traveller hands in the legal name and
// two uploaded pictures for identity verification; the account goes under
// review until someone checks it. The document's picture is shown to the
// account's own sessions alone.

#include <cctype>

#include "NoticeOutbox.h"
#include "SampleModule.h"

namespace sample {

namespace {

class EarlierChatEntryModule : public SampleModule {
public:
    explicit EarlierChatEntryModule(const ModuleContext& ctx) : ctx_(ctx) {}

    std::optional<ModuleReply> handle(ModuleCall& call) override {
        if (call.path == "/personal/upPasPort") return passport(call);
        return std::nullopt;
    }

private:
    ModuleReply passport(ModuleCall& c) {
        if (!c.signedIn() || !c.user) return moduleNoSession();
        if (c.badPlainText) return moduleBadArgs();
        // The session decides whose passport this is; another account's uid is refused.
        if (c.arg("uid") != c.uid) return moduleFail("0002", "无权修改该账号");
        const std::string name = c.arg("realName");
        // What "/fs/upload" answered this account: its own kept upload, by its address or its name.
        const auto card = ctx_.world->ownUpload(c.arg("idcardurl"), c.uid);
        const auto icon = ctx_.world->ownUpload(c.arg("iconurl"), c.uid);
        if (name.empty()) return moduleFail("0001", "请填写真实姓名");
        if (auto refused = refuseOverLong(name, {"realName", 10, "真实姓名"})) return *refused;
        if (!card || !icon) return moduleFail("0001", "图片不存在，请重新上传");
        const int state = int((*c.user)["pasp_stat"].intValue());
        if (state == 3) return moduleFail("0003", "护照已验证");
        // Its notice is never dropped: past those its owner may have waiting, refused before any change.
        if (auto past = NoticeOutbox::pastBound(*ctx_.world, c.uid)) return moduleFail("0001", past->c_str());
        // The document is its owner's alone; the portrait is the account's avatar, seen by all.
        ctx_.world->keepAsDocument(*card);
        const std::string cardAddress = ctx_.world->pictureAddress(*card);
        const std::string iconAddress = ctx_.world->pictureAddress(*icon);
        const plat::Value before = *c.user;
        c.user->set("realName", name);
        c.user->set("pasp_stat", "1");
        c.user->set("idcard", cardAddress);
        c.user->set("realPic", iconAddress);
        c.user->set("icon", iconAddress);
        // Told once per passport received: the same one sent again tells nothing.
        if (*c.user != before) ctx_.world->notice(c.uid, "我们已收到你的护照信息，正在审核中。");
        return moduleOk(plat::Value::object(
            {{"pasp_stat", "1"}, {"icon", iconAddress}, {"idcard", cardAddress}, {"realPic", iconAddress}}));
    }

    ModuleContext ctx_;
};

}  // namespace

std::unique_ptr<SampleModule> makeEarlierChatEntryModule(const ModuleContext& ctx) {
    return std::make_unique<EarlierChatEntryModule>(ctx);
}

}  // namespace sample

#pragma once
// The road into a first chat opened by class name through the driver, signed
// in as a traveller whose passport fields each test sets, the test server
// answering and serving the account's pictures.

#include <memory>
#include <string>

#include "chat/ChatViewController.h"
#include "earlier/chat_entry/AuthentPicturePage.h"
#include "earlier/orders/EarlierOrdersFixture.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImagePicker.h"

namespace chatentrytest {

class ChatEntryTest : public earliertest::EarlierOrdersTest {
protected:
    // The traveller with the passport fields given ("" leaves a key out).
    void passport(const std::string& stat, const std::string& time = "", const std::string& realPic = "",
                  const std::string& idcard = "") {
        plat::Value u = net::SignedInState::user();
        u.set("realName", "李云");
        u.set("icon", "");
        u.remove("pasp_stat");
        if (!stat.empty()) u.set("pasp_stat", stat);
        if (!time.empty()) u.set("pasp_time", time);
        if (!realPic.empty()) u.set("realPic", realPic);
        if (!idcard.empty()) u.set("idcard", idcard);
        // The record comes back without its password; it goes back with it.
        if (auto pw = net::SignedInState::password()) u.set(net::kUserPasswordField, *pw);
        net::SignedInState::storeUser(u);
    }
    static std::string jpeg(uint8_t red) {
        auto bytes = plat::encodeJpeg(*plat::Image::solid(40, 40, red, 20, 20), 0.9);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    }
    // A picture the test server hands out at that path.
    std::string servePicture(const std::string& path, uint8_t red) {
        server->script(path, {200, {}, jpeg(red), "image/jpeg"});
        return server->url(path);
    }
    static plat::Value guide() {
        return plat::Value::object({{"uid", "1001"},
                                    {"realName", "王小九"},
                                    {"area_city", "12"},
                                    {"hx_id", "xiaojiu1001"},
                                    {"back_order", "1"},
                                    {"accType", "1"},
                                    {"icon", ""}});
    }
    static plat::Value city() { return plat::Value::object({{"area_name", "巴黎"}, {"area_id", "12"}}); }
    plat::Value roadInputs() { return plat::Value::object({{"guideDic", guide()}, {"cityDic", city()}}); }

    plat::Value alert() { return driver().screen()["alert"]; }
    void press(const std::string& title) {
        auto r = driver().pressAlertButton(title);
        ASSERT_TRUE(r.ok) << r.error;
        settle();
    }
    // Picks a picture on a picture page as a person does: the source sheet, the library, a choice.
    void pickPicture(earlier::AuthentPicturePage& page, const plat::ImagePtr& picture) {
        tapOn(page.photoBtn);
        ASSERT_EQ(alert()["title"].stringValue(), "选择");
        press("从相册中选择");
        auto picker = std::dynamic_pointer_cast<plat::ImagePickerController>(page.presentedViewController());
        ASSERT_TRUE(picker);
        EXPECT_TRUE(picker->allowsEditing);
        ASSERT_TRUE(picker->pick(picture));
        // Chosen as framed at first, with the square frame's "确定".
        ASSERT_TRUE(driver().tap(plat::ViewQuery::id("cropperDone")).ok);
        settle();
    }
    void save(YTBaseViewController& page) {
        tapOn(page.nav_rightBtn);
        settle();
    }
    void shot(const std::string& name) {
        if (const char* dir = std::getenv("CHAT_ENTRY_SHOTS")) driver().screenshot(std::string(dir) + "/" + name + ".png");
    }
};

}  // namespace chatentrytest

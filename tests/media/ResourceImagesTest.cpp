// Every picture the screens ask for by name exists in resources/images; a
// missing one silently becomes an invisible placeholder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "account/YTWelcomeTwoViewController.h"
#include "discover/YTTravelDetailedViewController.h"
#include "platform/media/ImageCodec.h"

using namespace plat;

namespace {

// Checks that pictures looked up by name are really there and have the size, scale and look the
// screens count on. Each test gets its pictures from imageNamed, which can answer with a
// placeholder, so isPlaceholderImage or an exact size check tells a real picture from a missing
// one. Some names are listed by hand, others come from the screens' own name functions, and
// expectPresent takes both kinds. The cache is emptied around each test, so none starts with
// pictures another one loaded.
class ResourceImagesTest : public ::testing::Test {
protected:
    void SetUp() override { clearImageCache(); }
    void TearDown() override { clearImageCache(); }

    static void expectPresent(const std::vector<std::string>& names) {
        // A null picture ends this helper at once, while a placeholder is only noted, so one run
        // can name several missing pictures.
        for (const auto& name : names) {
            auto img = imageNamed(name);
            ASSERT_TRUE(img) << name;
            EXPECT_FALSE(isPlaceholderImage(img)) << name;
        }
    }
};

// Counts pixels that are mostly opaque and clearly blue.
int bluePixels(const ImagePtr& img) {
    int n = 0;
    for (int y = 0; y < img->pixelHeight(); ++y)
        for (int x = 0; x < img->pixelWidth(); ++x) {
            const auto p = img->pixel(x, y);
            // The bytes are red, green, blue, alpha. Green is not tested, so (0, 120, 255, 255)
            // and a cyan both count, while white fails on its red of 255.
            if (p[3] > 200 && p[2] > 180 && p[0] < 80) ++n;
        }
    return n;
}

// Uses the same alpha limit as bluePixels but takes any colour, so its count is never below the
// blue one.
int opaquePixels(const ImagePtr& img) {
    int n = 0;
    for (int y = 0; y < img->pixelHeight(); ++y)
        for (int x = 0; x < img->pixelWidth(); ++x)
            if (img->pixel(x, y)[3] > 200) ++n;
    return n;
}

}  // namespace

TEST_F(ResourceImagesTest, TabBarIconsFillTheTabAndMarkTheSelectedOneBlue) {
    for (int tab = 1; tab <= 4; ++tab) {
        const std::string stem = "homep_bottombar_tab0" + std::to_string(tab);
        auto normal = imageNamed(stem + "_none");
        auto checked = imageNamed(stem + "_checked");
        ASSERT_FALSE(isPlaceholderImage(normal)) << stem;
        ASSERT_FALSE(isPlaceholderImage(checked)) << stem;
        // One tab is 80 by 59 points on a 320-point screen.
        EXPECT_EQ(normal->size(), (Size{80, 59})) << stem;
        EXPECT_EQ(checked->size(), (Size{80, 59})) << stem;
        EXPECT_EQ(checked->scale(), 2) << stem;
        EXPECT_GT(opaquePixels(normal), 200) << stem << " draws a visible mark";
        // These two counts tell the pair apart: if the files were swapped, the normal one would
        // bring more than 200 blue pixels and fail here.
        EXPECT_EQ(bluePixels(normal), 0) << stem;
        EXPECT_GT(bluePixels(checked), 200) << stem;
    }
}

TEST_F(ResourceImagesTest, NamedPicturesOfTheScreensExist) {
    expectPresent({
        // Navigation, arrows and marks.
        "icon_fhano", "icon_fhano(1)", "icon_more", "chat_b1", "chat_b1-1", "btn_close_saixuan", "The_refresh",
        "nei_weatherbox_btn1", "xzxb_main_pic_gx", "register_main_mzsm_none", "register_main_mzsm_checked",
        "chat_time", "d1",
        // Avatars and badges.
        "moRenTouXiang", "me_pass_img1", "pic_ytxq", "kf", "chat_99",
        // The my pane and its sign-in card.
        "myIconBgImg", "person_main_pic_qd", "person_main_pic_jf", "person_main_pic_bjgrzl", "person_main_pic_dd",
        "person_main_pic_yhq", "person_main_pic_sc", "person_main_pic_setting", "qdcg_tc_pic_cgtb",
        "qdcg_tc_bg_jfs",
        // Forms, buttons and cards.
        "login_main_logo", "bg_ksts", "all_main_btn_sctp", "all_main_btn_picdelete", "addIMG", "comp_0", "comp_2",
        "comp_3", "choice_chat", "icon_sctb", "icon_sctbc", "homep_main_title_hot", "jxxq_main_title_rd",
        "zyx_main_title_hot", "txt-bg", "placeholder", "pub_bj11", "me_star11", "me_star21", "success.png",
        "error.png",
        // Information pages.
        "aboutus",
    });
}

TEST_F(ResourceImagesTest, FullPagePicturesFitTheirScreens) {
    struct Case {
        std::string name;
        Size size;
    };
    // For a 320-point page: 320 - 20 = 300 wide and 300 * 1.4 = 420 high.
    std::vector<Case> cases = {{"aboutus", {300, 420}}};  // 1.4 times the page's width less 20, unscaled
    for (int i = 1; i <= 4; ++i) {
        cases.push_back({"welcome4s" + std::to_string(i), {320, 480}});
        cases.push_back({"welcome5s" + std::to_string(i), {320, 568}});
    }
    for (const auto& c : cases) {
        auto img = imageNamed(c.name);
        ASSERT_TRUE(img) << c.name;
        EXPECT_EQ(img->size(), c.size) << c.name;
        EXPECT_EQ(img->scale(), 2) << c.name;
    }
}

TEST_F(ResourceImagesTest, NamesBuiltByTheScreensExist) {
    std::vector<std::string> names;
    for (int i = 1; i <= 4; ++i) names.push_back("chat_user" + std::to_string(i));
    for (int i = 1; i <= 20; ++i) names.push_back("loading" + std::to_string(i));
    // The heights are those of the welcome4s and welcome5s pictures above. Asking pictureNames
    // itself keeps this test in step when its names change.
    for (double h : {480.0, 568.0})
        for (auto& n : YTWelcomeTwoViewController::pictureNames(h)) names.push_back(n);
    // Every weather code family, including unknown codes.
    for (const char* code : {"100", "101", "300", "305", "306", "307", "400", "401", "402", "406", "999", "", "x"})
        for (auto& n : YTTravelDetailedViewController::selectAnimdrawable(code)) names.push_back(n);
    expectPresent(names);
}

TEST_F(ResourceImagesTest, StretchedBackgroundsLeaveRoomForTheirCaps) {
    // withCapInsets needs a middle to stretch: each side larger than both caps.
    struct Case {
        const char* name;
        double capX, capY;
    };
    // Caps are taken from both sides, so comp_0 with 18 and 25 has to be more than 36 wide and
    // more than 50 high; at exactly 36 nothing would be left to stretch.
    const Case cases[] = {{"bg_ksts", 10, 10}, {"qdcg_tc_bg_jfs", 5, 5}, {"comp_0", 18, 25}, {"comp_2", 18, 25},
                          {"comp_3", 10, 10}};
    for (const auto& c : cases) {
        auto img = imageNamed(c.name);
        ASSERT_FALSE(isPlaceholderImage(img)) << c.name;
        EXPECT_GT(img->size().width, 2 * c.capX) << c.name;
        EXPECT_GT(img->size().height, 2 * c.capY) << c.name;
    }
}

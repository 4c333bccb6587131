/*
 * Opens the app's text pages on a plain navigation stack and checks their wording, styles and
 * layout. The fixture sets an empty root screen, and show() pushes a page without animation and
 * moves the clock on, so frames can be read at once. Fields that shape a page, such as its title
 * or isRegister, have to be set before show(). The layout checks start from the measured height of
 * each label and add gaps of 20, so they don't depend on how tall a text turns out.
 */
#include <gtest/gtest.h>

#include "account/YTAboutUsViewController.h"
#include "account/YTDescriptionViewController.h"
#include "account/YTServiceTermsViewController.h"
#include "account/YTUseGuideViewController.h"
#include "account/YTUseLiuChengViewController.h"
#include "platform/automation/Driver.h"
#include "platform/foundation/Text.h"
#include "shell/ShellFixture.h"

using namespace plat;

namespace {

// An empty screen at the bottom of the stack, so that a page under test can be pushed and popped
// again.
struct Below : YTBaseViewController {
    PLAT_CLASS_NAME(Below)
};

class InfoPagesTest : public shelltest::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        nav = NavigationController::create(std::make_shared<Below>());
        nav->setNavigationBarHidden(true);
        window->setRootViewController(nav);
    }
    void TearDown() override {
        // The fixture's hold on the stack goes before the base class takes down its own part.
        nav.reset();
        ShellFixture::TearDown();
    }
    template <class T>
    std::shared_ptr<T> show(std::shared_ptr<T> screen) {
        nav->pushViewController(screen, false);
        advance(1);
        return screen;
    }
    // Null when the top screen is of another type, so asserting the result also proves which page
    // has opened.
    template <class T>
    std::shared_ptr<T> top() {
        return std::dynamic_pointer_cast<T>(nav->topViewController());
    }
    // Takes what lies between the leading "\n\t" and the "\n\n\t" before the body. For
    // "\n\t标题\n\n\t正文" the search gives byte 8, and 8 - 2 leaves the six bytes of 标题. A text
    // without a body is returned whole after its first two characters.
    static std::string headingOf(const LabelPtr& l) {
        // The heading is the first line after its leading "\n\t".
        const std::string& t = l->text();
        const size_t end = t.find("\n\n\t");
        return t.substr(2, end == std::string::npos ? std::string::npos : end - 2);
    }

    NavigationControllerPtr nav;
};

}  // namespace

TEST_F(InfoPagesTest, UseGuideRowsOpenTheirPages) {
    show(std::make_shared<YTUseGuideViewController>());
    Driver driver(window);
    EXPECT_TRUE(driver.find(ViewQuery::text("使用指南")));
    struct Row {
        std::string rowText;
        std::string title;      // of the text page; empty: the booking flow
        std::string mustHold;   // a piece of its text
    };
    const std::vector<Row> rows = {
        {"快来了解「云途星球」吧", "云途星球是什么", "「云途星球」是一个旅行服务平台"},
        {"什么样的人会成为“小9”", "什么人可以成为小9", "我们希望你："},
        {"预定的流程是什么样", "", ""},
        {"谁来制定行程", "谁来制定行程", "“小9”会根据自己的经验为你提供行程建议"},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.rowText);
        // The row's text lies under a transparent button that takes the tap.
        auto label = driver.find(ViewQuery::text(r.rowText));
        ASSERT_TRUE(label);
        auto tap = driver.tapAt(centreInWindow(label));
        ASSERT_TRUE(tap.hit);
        // The buttons are tagged 300 to 303 in row order, so the hit shows that the tap landed on
        // the button of this very row.
        EXPECT_EQ(tap.hit->tag(), int64_t(300 + i));
        ASSERT_TRUE(tap.ok) << tap.error;
        advance(1);
        if (r.title.empty()) {
            auto flow = top<YTUseLiuChengViewController>();
            ASSERT_TRUE(flow);
            EXPECT_TRUE(driver.find(ViewQuery::text("预定流程什么样")));
        } else {
            auto page = top<YTDescriptionViewController>();
            ASSERT_TRUE(page);
            // The page's title isn't always the row's text: the first row reads "快来了解「云途星球」吧" but
            // opens "云途星球是什么".
            EXPECT_EQ(page->titlStr, r.title);
            EXPECT_TRUE(driver.find(ViewQuery::text(r.title)));
            EXPECT_TRUE(hasPrefix(page->contentLab->text(), "\n\t")) << page->contentLab->text();
            EXPECT_TRUE(contains(page->contentLab->text(), r.mustHold));
            EXPECT_TRUE(page->logoView);
        }
        // Back to the guide, since the next pass looks for its row there.
        nav->popViewControllerAnimated(false);
        advance(1);
    }
    // The requirements: six numbered points.
    auto guide = top<YTUseGuideViewController>();
    ASSERT_TRUE(guide);
    // Calls the handler directly with the button of the second row, tag 301, which opens the page
    // of requirements without another tap.
    guide->manyCilck(guide->view()->viewWithTag(301));
    advance(1);
    auto req = top<YTDescriptionViewController>();
    ASSERT_TRUE(req);
    for (const char* n : {"1、", "2、", "3、", "4、", "5、", "6、"}) EXPECT_TRUE(contains(req->contentStr, n)) << n;
}

TEST_F(InfoPagesTest, TextPageEndsWithTheLogoExceptOnTheDisclaimer) {
    struct Row {
        std::string title, content;
        bool logo;
    };
    // The disclaimer alone goes without the logo. An empty title or an empty content still gets
    // one, so the logo doesn't depend on there being any text.
    const std::vector<Row> rows = {
        {"免责声明", YTServiceTermsViewController::disclaimerText(), false},
        {"谁来制定行程", "\n\t一段文字", true},
        {"", "\n\t空标题", true},
        {"没有内容", "", true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.title);
        auto page = std::make_shared<YTDescriptionViewController>();
        page->titlStr = r.title;
        page->contentStr = r.content;
        show(page);
        EXPECT_EQ(page->titleLab->text(), r.title);
        EXPECT_EQ(page->contentLab->text(), r.content);
        EXPECT_EQ(page->contentLab->frame().x(), 10);
        EXPECT_EQ(page->contentLab->frame().y(), 0);
        EXPECT_EQ(page->contentLab->frame().width(), 300);
        EXPECT_FALSE(page->scrollView->bounces);
        EXPECT_EQ(page->logoView != nullptr, r.logo);
        // Follows the page downwards: the label, a gap of 20, then the logo's 81 and another 20 if
        // there is one. A label 100 high gives a content height of 120 without the logo and 221
        // with it.
        double end = page->contentLab->frame().maxY() + 20;
        if (r.logo) {
            // The logo is 103 wide and centred on a width of 320, with its half width rounded down
            // to 51, so it starts at 109.
            EXPECT_EQ(page->logoView->frame(), (Rect{160 - 51, end, 103, 81}));
            EXPECT_EQ(page->logoView->image()->name(), "logo111");
            end += 81 + 20;
        }
        EXPECT_EQ(page->scrollView->contentSize().height, end);
        nav->popViewControllerAnimated(false);
        advance(1);
    }
}

TEST_F(InfoPagesTest, BookingFlowHasSevenStyledSectionsThenTheLogo) {
    auto flow = show(std::make_shared<YTUseLiuChengViewController>());
    const std::vector<std::string> headings = {"一. 完善您的个人资料", "二. 找到合适的小9", "三. 初步沟通", "四. 申请预定",
                                               "五. 商定细节", "六. 旅程开始", "七. 反馈评价"};
    ASSERT_EQ(flow->sectionLabs.size(), headings.size());
    // The place where the next section must start: 20 below the bottom of the one before. After
    // the loop it is where the logo belongs.
    double y = 0;
    for (size_t i = 0; i < headings.size(); ++i) {
        const auto& l = flow->sectionLabs[i];
        EXPECT_EQ(headingOf(l), headings[i]);
        EXPECT_EQ(l->frame().y(), y);
        EXPECT_GT(l->frame().height(), 0);
        y = l->frame().maxY() + 20;
    }
    EXPECT_TRUE(contains(flow->sectionLabs[3]->text(), "500元"));
    EXPECT_TRUE(contains(flow->sectionLabs[2]->text(), "24小时"));
    EXPECT_EQ(flow->logoView->frame().y(), y);
    EXPECT_EQ(flow->scrollView->contentSize().height, y + 81 + 20);

    const auto a = YTUseLiuChengViewController::AttributedStr("\n\t标题", "\n\n\t正文");
    EXPECT_EQ(a.text, "\n\t标题\n\n\t正文");
    // Positions count characters, not bytes: 2 is the first character of the heading, the body
    // begins at 4, and 6 is the tab before its text.
    EXPECT_EQ(a.fontAt(2), Font::named("Arial-BoldMT", 14));
    EXPECT_EQ(a.colorAt(2), Color::rgb(91, 91, 91));
    EXPECT_EQ(a.fontAt(6), Font::system(14));
    EXPECT_EQ(a.colorAt(6), Color::rgb(110, 110, 110));
    // Compares fonts and colours along with the text, so a change of style on one page has to be
    // made on the other too.
    EXPECT_EQ(YTServiceTermsViewController::AttributedStr("\n\t标题", "\n\n\t正文"), a);
}

TEST_F(InfoPagesTest, AgreementFromSettingsAndFromRegistration) {
    const std::vector<std::string> headings = {
        "免责申明", "用户协议", "服务条款", "使用规则", "隐私政策", "我们从您那里获得的资料",
        "我们如何使用收集的用户信息", "我们分享的信息", "用户对个人信息的控制", "我们如何保护用户的个人信息",
        "为什么必须通过「云途星球」APP进行交流和交易？", "旅行者可以获得以下保障：",
        "当地向导（小9）可获得以下保障：", "协议修改"};
    std::vector<double> gapsFromSettings;
    for (bool fromRegistration : {false, true}) {
        SCOPED_TRACE(fromRegistration ? "registration" : "settings");
        auto terms = std::make_shared<YTServiceTermsViewController>();
        terms->isRegister = fromRegistration;
        show(terms);
        EXPECT_TRUE(Driver(window).find(ViewQuery::text("用户使用协议")));
        EXPECT_TRUE(terms->scrollView->showsVerticalScrollIndicator);
        ASSERT_EQ(terms->sectionLabs.size(), headings.size());
        for (size_t i = 0; i < headings.size(); ++i) EXPECT_EQ(headingOf(terms->sectionLabs[i]), headings[i]);

        // Coming from registration, the disclaimer section is made transparent but stays in
        // sectionLabs, so the count and the indexes are the same in both modes. The second section
        // then starts at 0 in its place.
        EXPECT_EQ(terms->sectionLabs[0]->alpha(), fromRegistration ? 0 : 1);
        EXPECT_EQ(terms->sectionLabs[fromRegistration ? 1 : 0]->frame().y(), 0);
        std::vector<double> gaps;
        // Starts at 2 because the first gap depends on the mode: from registration, section 1 lies
        // at the top and not below section 0.
        for (size_t i = 2; i < headings.size(); ++i)
            gaps.push_back(terms->sectionLabs[i]->frame().y() - terms->sectionLabs[i - 1]->frame().maxY());
        for (double g : gaps) EXPECT_EQ(g, 20);
        // No logo follows here, so the page ends 20 below its last section.
        EXPECT_EQ(terms->scrollView->contentSize().height, terms->sectionLabs.back()->frame().maxY() + 20);
        nav->popViewControllerAnimated(false);
        advance(1);
    }
    // Registration's disclaimer page: the first section's body less its first line break.
    const std::string d = YTServiceTermsViewController::disclaimerText();
    // A section's body opens with "\n\n\t"; with one break removed it starts with "\n\t", as the
    // other text pages do.
    EXPECT_TRUE(hasPrefix(d, "\n\t「云途星球」是为出境自由行旅客")) << d;
}

TEST_F(InfoPagesTest, AboutPageShowsItsPicture) {
    auto about = show(std::make_shared<YTAboutUsViewController>());
    EXPECT_TRUE(Driver(window).find(ViewQuery::text("关于我们")));
    EXPECT_EQ(about->aboutImgView->frame(), (Rect{10, 40, 300, 420}));
    EXPECT_EQ(about->aboutImgView->image()->name(), "aboutus");
    EXPECT_EQ(about->aboutImgView->contentMode(), ContentMode::Center);
    // The picture ends at 40 + 420 = 460, and the usual 20 below it makes 480.
    EXPECT_EQ(about->scrollView->contentSize().height, 480);
}

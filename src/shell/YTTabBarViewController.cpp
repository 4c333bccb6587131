/*
 * Runs the root screen: four panes side by side in one horizontal scroll view, under a shared
 * navigation bar and above a tab bar. Tab taps go through showPane, which moves the scroll view,
 * records the pane in index_tab and restyles the bar; the right button then acts according to
 * index_tab. The chat and my panes require a signed-in user and otherwise fall back to pane 0.
 * Taps inside the panes come back through delegate calls that push detail screens, and the filter
 * panel returns its rows through filterContentArray.
 */
#include "shell/YTTabBarViewController.h"

#include "chat/ChatViewController.h"
#include "discover/YTChoiceDetailViewController.h"
#include "discover/YTTravelDetailedViewController.h"
#include "net/SignedInState.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Text.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Window.h"
#include "rules/ChatRecords.h"
#include "shell/YTActivityViewController.h"

using namespace plat;

namespace {

const Color kBlue = Color::rgb(0, 156, 255);
const Color kTabLineGrey = Color::rgb(216, 216, 216);

struct PaneLook {
    const char* normalImage;
    const char* selectedImage;
    const char* title;
    const char* rightTitle;  // null: by guide status
};

// Indexed by pane number, so the order must match the tab buttons and the page positions. The null
// right title of the last entry must never reach std::string, which is why applyPaneLook branches
// on pane 3 first.
const PaneLook kLooks[4] = {
    {"homep_bottombar_tab01_none", "homep_bottombar_tab01_checked", "精选", "筛选"},
    {"homep_bottombar_tab02_none", "homep_bottombar_tab02_checked", "我想去", "筛选"},
    {"homep_bottombar_tab03_none", "homep_bottombar_tab03_checked", "聊天", "咨询客服"},
    {"homep_bottombar_tab04_none", "homep_bottombar_tab04_checked", "", nullptr},
};

}  // namespace

std::vector<std::string> YTTabBarViewController::ServiceChatAccountList() { return chatrecords::ServiceChatAccountList(); }

std::string YTTabBarViewController::noticeChatAccount() { return chatrecords::NoticeChatAccount(); }

// ---- set-up ----

void YTTabBarViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    ChatClient::shared().addDelegate(sharedAs<ChatClientDelegate>(this));

    auto root = view();
    const double W = root->bounds().width();
    const double H = root->bounds().height();

    scrollView = std::make_shared<ScrollView>(Rect{0, 0, W, Screen::size().height});
    scrollView->pagingEnabled = true;
    scrollView->bounces = false;
    scrollView->showsHorizontalScrollIndicator = false;
    scrollView->setBackgroundColor(Color::clear());
    scrollView->setDelegate(sharedAs<ScrollViewDelegate>(this));
    // Swiping is off, so the page changes through showPane and cannot slip past the sign-in checks
    // in the tab handlers.
    scrollView->scrollEnabled = false;
    // Four pages wide; the zero height leaves nothing to scroll vertically.
    scrollView->setContentSize({W * 4, 0});
    root->addSubview(scrollView);

    navView = addNav("精选", kNone, kRightText);
    // Added after the scroll view so that it lies on top; the my pane depends on this, as its
    // header starts at y = 0 beneath the bar.
    root->addSubview(navView);
    nav_rightBtn->setTitle("筛选");
    nav_rightBtn->setTitleColor(kBlue);
    nav_rightBtn->setImage(nullptr);

    tabBarView = std::make_shared<View>(Rect{0, H - kTabBarHeight, W, kTabBarHeight});
    tabBarView->setBackgroundColor(Color::white());
    tabBarView->setUserInteractionEnabled(true);
    auto line = std::make_shared<View>(Rect{0, 0, W, 1});
    line->setBackgroundColor(kTabLineGrey);
    tabBarView->addSubview(line);
    root->addSubview(tabBarView);

    const double tabW = W / 4;
    // Pointers to the members let the loop assign them. The order fixes each button's pane number,
    // and the loop must finish before the targets are attached below.
    ButtonPtr* tabs[4] = {&homeBtn, &chatWitBtn, &customerBtn, &myBtn};
    for (int i = 0; i < 4; ++i) {
        // One point down, to leave the grey line visible above the buttons. With W = 320 each tab
        // is 80 wide.
        auto b = std::make_shared<Button>(Rect{tabW * i, 1, tabW, 59});
        b->imageView()->setContentMode(ContentMode::ScaleAspectFill);
        b->setTag(kHomeTabTag + i);
        b->setImage(imageNamed(kLooks[i].normalImage), StateNormal);
        b->setImage(imageNamed(kLooks[i].selectedImage), StateSelected);
        tabBarView->addSubview(b);
        *tabs[i] = b;
    }
    homeBtn->addTarget(this, &YTTabBarViewController::HomeCilck, TouchUpInside);
    chatWitBtn->addTarget(this, &YTTabBarViewController::ChatWitCilck, TouchUpInside);
    customerBtn->addTarget(this, &YTTabBarViewController::CustomerCilck, TouchUpInside);
    myBtn->addTarget(this, &YTTabBarViewController::MyCilck, TouchUpInside);
    homeBtn->setSelected(true);

    // The unread badge starts at the middle of the chat tab; a radius of 9 on 18 points makes it
    // round. It ignores touches so that a tap on it still reaches the tab button.
    noitImgView = std::make_shared<ImageView>(Rect{customerBtn->W() / 2, 7, 18, 18});
    noitImgView->setBackgroundColor(Color::red());
    noitImgView->setCornerRadius(9);
    noitImgView->setClipsToBounds(true);
    noitImgView->setUserInteractionEnabled(false);
    noitLab = std::make_shared<Label>(Rect{0, 0, 18, 18});
    noitLab->textColor = Color::white();
    noitLab->font = Font::system(12);
    noitLab->textAlignment = TextAlignment::Center;
    noitImgView->addSubview(noitLab);
    customerBtn->addSubview(noitImgView);

    const double paneTop = navView->endY();
    const double paneH = H - paneTop - kTabBarHeight;
    // Starts with no rows. Unlike the my pane, this one begins below the bar and ends above the
    // tab bar.
    choiceView = std::make_shared<YTChoiceView>(Rect{0, paneTop, W, paneH}, Value::array());
    choiceView->delegate = sharedAs<ChoiceDelegate>(this);
    scrollView->addSubview(choiceView);
    index_tab = 0;

    // The panes come last because they need scrollView to sit in and, for the travel list, the
    // bar's lower edge.
    HomeView();
    ChatView();
    buildMyPane();
}

// Builds the travel list on page 1, the second tab, not the first page.
void YTTabBarViewController::HomeView() {
    const double W = view()->bounds().width();
    const double paneTop = navView->endY();
    const double paneH = view()->bounds().height() - paneTop - kTabBarHeight;
    travelView = std::make_shared<YTTravelView>(Rect{W, paneTop, W, paneH}, Value::array());
    travelView->delegate = sharedAs<TravelDelegate>(this);
    scrollView->addSubview(travelView);
}

void YTTabBarViewController::viewWillAppear(bool animated) {
    YTBaseViewController::viewWillAppear(animated);
    // Runs at each appearance, so changes made on a pushed screen show on return. A user who has
    // signed out meanwhile is sent back to pane 0.
    MyRefresh();
    ChatManager();
    if (!net::SignedInState::isSignedIn()) HomeCilck(homeBtn);
}

// ---- tabs ----

// A title longer than the bar button's 40 points ("申请成为小九") widens it
// leftwards, so the text ends inside the screen.
void YTTabBarViewController::fitRightButton() {
    const double W = view()->W();
    const std::string title = nav_rightBtn->currentTitle();
    const double textW = title.empty() ? 0
                                       : labelAutoCalculateRectWith(title, nav_rightBtn->titleLabel()->font, {200, 40}).width;
    // The right edge stays 4 points from the screen's edge. On a 320 point screen, a text 84 wide
    // gives a width of 92 at x = 224, while one of 28 keeps the minimum of 40 at x = 276.
    const double width = std::max(40.0, textW + 8);
    nav_rightBtn->setFrame({W - 4 - width, nav_rightBtn->Y(), width, nav_rightBtn->H()});
}

void YTTabBarViewController::applyPaneLook(int32_t pane) {
    const auto& look = kLooks[pane];
    titleLab->setText(look.title);
    if (pane == 3) {
        // Clear is the starting point; tintMyBar then darkens the bar if the pane was left
        // scrolled down, and leaves it as set here if the pane is not built yet.
        navView->setBackgroundColor(Color::clear());
        tintMyBar();
        nav_fengexiaLab->setHidden(true);
        nav_rightBtn->setTitleColor(Color::white());
        applyGuideStatusTexts();
    } else {
        navView->setBackgroundColor(Color::white());
        nav_fengexiaLab->setHidden(false);
        nav_rightBtn->setTitle(std::string(look.rightTitle));
        nav_rightBtn->setTitleColor(kBlue);
        fitRightButton();
    }
}

void YTTabBarViewController::showPane(int32_t pane) {
    const double W = view()->bounds().width();
    scrollView->setContentOffset({W * pane, scrollView->contentOffset().y}, false);
    ButtonPtr tabs[4] = {homeBtn, chatWitBtn, customerBtn, myBtn};
    for (int i = 0; i < 4; ++i) tabs[i]->setSelected(i == pane);
    // Must be set before applyBlurIfShown, which does nothing unless index_tab is 3.
    index_tab = pane;
    applyPaneLook(pane);
    applyBlurIfShown();
}

void YTTabBarViewController::homeInFull() { showPane(0); }

void YTTabBarViewController::HomeCilck(ViewPtr) { showPane(0); }

void YTTabBarViewController::ChatWitCilck(ViewPtr) { showPane(1); }

// The check comes before anything changes, so a signed-out user never sees the chat pane's look;
// compare MyCilck.
void YTTabBarViewController::CustomerCilck(ViewPtr) {
    if (!net::SignedInState::isSignedIn()) {
        needLogin();
        homeInFull();
        return;
    }
    showPane(2);
}

void YTTabBarViewController::MyCilck(ViewPtr) {
    // The pane's look goes on before the gate, which then puts pane 0 back.
    index_tab = 3;
    applyPaneLook(3);
    if (!net::SignedInState::isSignedIn()) {
        needLogin();
        homeInFull();
        return;
    }
    showPane(3);
    // Comes after showPane so that index_tab is 3, which MyRefresh requires before it updates the
    // guide texts and the blur can be drawn.
    MyRefresh();
}

// ---- the bar's right button ----

void YTTabBarViewController::PreservationClick(ViewPtr) {
    switch (index_tab) {
        case 0:
        case 1: {
            auto root = view();
            // Built at the first use, one screen width to the right, and kept for later. Panes 0
            // and 1 share it, so the page is loaded on each opening with the jx value of the
            // current pane.
            if (!choiecFilterView) {
                choiecFilterView = std::make_shared<YTChoiecfilterView>(
                    Rect{root->bounds().width(), 0, root->bounds().width(), root->bounds().height()});
                choiecFilterView->delegate = sharedAs<FilterDelegate>(this);
                root->addSubview(choiecFilterView);
            }
            root->bringSubviewToFront(choiecFilterView);
            const std::string page = index_tab == 0 ? "http://%@/pages/wap/page/app/filtrate.jsp?jx=1"
                                                    : "http://%@/pages/wap/page/app/filtrate.jsp?jx=0";
            choiecFilterView->webView->loadRequest(plat::percentEscapeAddress(format(page, Bundle::main().string("baseUrl"))));
            // The animation holds its own reference, so the panel outlives a change of the member.
            auto panel = choiecFilterView;
            View::animate(0.3, [panel] {
                Rect f = panel->frame();
                f.origin.x = 0;
                panel->setFrame(f);
            });
            break;
        }
        case 2: {
            auto accounts = ServiceChatAccountList();
            if (accounts.empty()) break;
            auto conversation = ChatClient::shared().conversationForChatter(accounts.front(), false);
            // Without an existing conversation, the chat opens under the first service account's
            // own name.
            const std::string chatter = conversation ? conversation->chatter() : accounts.front();
            pushScreen(ChatViewController::initWithChatter(chatter, false));
            break;
        }
        case 3:
            openGuideRightButton();
            break;
        default:
            break;
    }
}

// ---- pane delegates ----

void YTTabBarViewController::pushScreen(const std::shared_ptr<ViewController>& screen) {
    // Does nothing if the controller is not inside a navigation controller.
    if (auto nav = navigationController()) nav->pushViewController(screen, true);
}

void YTTabBarViewController::choiceIndexPathDic(const Value& dic) {
    auto detail = std::make_shared<YTChoiceDetailViewController>();
    detail->dataDic = dic;
    pushScreen(detail);
}

void YTTabBarViewController::choiceCycleScrollViewdidSelectDic(const Value& dic) {
    auto page = std::make_shared<YTActivityViewController>();
    page->urlStr = dic["url"].stringValue();
    pushScreen(page);
}

void YTTabBarViewController::travelIndexPathDic(const Value& dic) {
    auto city = std::make_shared<YTTravelDetailedViewController>();
    city->cityDic = dic;
    pushScreen(city);
}

void YTTabBarViewController::filterContentArray(const Value& array, int64_t index) {
    // The notice does not stop the update: an empty result still replaces the old rows. Index 1
    // addresses the travel list, any other value the choice list.
    if (array.count() == 0) alertShowWithMsg(index == 1 ? "没有满足的城市" : "没有满足的线路");
    const Value rows = array.isArray() ? array : Value::array();
    // A new list is read from its first row, whatever the old one was scrolled to.
    auto fromTop = [](const std::shared_ptr<TableView>& table) {
        // The resting offset is minus the top inset: with an inset of 10 the first row is in place
        // at y = -10, whereas 0 would hide 10 points.
        table->setContentOffset({0, -table->contentInset().top});
    };
    if (index == 1) {
        travelView->dataAry = rows;
        travelView->choiceTableView->reloadData();
        fromTop(travelView->choiceTableView);
    } else {
        choiceView->dataAry = rows;
        choiceView->choiceTableView->reloadData();
        fromTop(choiceView->choiceTableView);
        // The array given is now the whole list, so the footer is marked as being at its last
        // page.
        if (choiceView->footer) choiceView->footer->isLastPage = true;
    }
}

void YTTabBarViewController::closeFilter() {
    if (!choiecFilterView) return;
    auto panel = choiecFilterView;
    const double W = view()->bounds().width();
    // An open panel sliding away takes the touches meanwhile.
    if (panel->frame().x() < W) sheetGoes(*panel, 0.3);
    // The page is reloaded only once the panel is off screen, so the user does not watch the
    // reload. This also runs when the panel was already closed.
    View::animate(
        0.3,
        [panel, W] {
            Rect f = panel->frame();
            f.origin.x = W;
            panel->setFrame(f);
        },
        [panel](bool) { panel->webView->reload(); });
}

// A touch that reaches the controller itself closes the filter before the base class gets its
// turn.
void YTTabBarViewController::touchesBegan(Point p) {
    closeFilter();
    YTBaseViewController::touchesBegan(p);
}

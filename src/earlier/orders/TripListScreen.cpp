/*
 * Runs a two-tab trip list on top of EarlierListScreen by giving the base's indexed hooks named
 * methods: index 0 means the first tab, anything else the second. A tab tap goes to selectTab,
 * listView to startList, and sendPage to send, whose results come back through the named handlers
 * into listAnswered or listFailed. The first list also drives a one-second timer, which stays
 * parked at kDistantFuture until a page arrives. Free helpers style buttons, build the empty view
 * and leave the screen.
 */
#include "earlier/orders/TripListScreen.h"

#include <memory>
#include <string>

#include "earlier/orders/PagedLists.h"
#include "platform/automation/ScreenDirectory.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

using namespace plat;

namespace earlier::orders::trips {

// picture must not be null: it is made into a std::string so that the text is compared, not the
// pointer. Just "bg_ksts" gets the blue fill, other pictures get light grey. A button hidden
// earlier is shown again.
void styleButton(const ButtonPtr& b, const std::string& title, const char* picture, Color color) {
    b->setTitle(title);
    b->setTitleColor(color);
    b->setBackgroundImage(imageNamed(picture));
    b->setBackgroundColor(std::string(picture) == "bg_ksts" ? Color::rgb(0, 156, 255) : Color::rgb(235, 235, 235));
    b->setHidden(false);
}

// Does nothing when the screen has no navigation controller.
void pushScreen(ViewController& from, const ViewControllerPtr& vc) {
    if (auto nav = from.navigationController()) nav->pushViewController(vc, true);
}

// "你还没有“…”哦" over a button "开始探索".
ViewPtr tripsEmptyView(EarlierListScreen& screen, int list, const std::string& name,
                       void (*wire)(EarlierListScreen&, const ButtonPtr&)) {
    const Rect tf = screen.lists[size_t(list)]->table->bounds();
    auto box = std::make_shared<View>(Rect{0, 0, tf.width(), tf.height()});
    box->setUserInteractionEnabled(true);
    auto label = std::make_shared<Label>(Rect{0, 0, tf.width() - 40, 40});
    label->setText("你还没有“" + name + "”哦");
    label->textColor = Color::rgb(120, 120, 120);
    label->numberOfLines = 0;
    label->textAlignment = TextAlignment::Center;
    // Must be set before the button is made, because the button hangs 40 points below this frame.
    // In a table of 320 by 480 the label spans y 160 to 200, and the button starts at x 85, y 240.
    label->setFrame({20, tf.height() / 2 - 60 - 20, tf.width() - 40, 40});
    box->addSubview(label);
    auto button = std::make_shared<Button>(Rect{(tf.width() - 150) / 2, label->frame().maxY() + 40, 150, 50});
    styleButton(button, "开始探索", "bg_ksts", Color::white());
    wire(screen, button);
    box->addSubview(button);
    return box;
}

// The notification goes out even when there is no navigation controller to pop.
void leaveWithOrder(ViewController& screen) {
    NotificationCenter::defaultCenter().post("Order");
    if (auto nav = screen.navigationController()) nav->popViewControllerAnimated(true);
}

}  // namespace earlier::orders::trips

namespace earlier::orders {

// A parked timer would not reach the callback that invalidates it, so it is stopped here.
EarlierTripListScreen::~EarlierTripListScreen() {
    if (timer) timer->invalidate();
}

void EarlierTripListScreen::viewDidLoad() {
    // The callback holds the screen weakly, so the timer does not keep it alive. shared_from_this
    // needs the screen to be owned by a shared_ptr already.
    std::weak_ptr<EarlierTripListScreen> weak =
        std::static_pointer_cast<EarlierTripListScreen>(shared_from_this());
    timer = RunLoop::main().scheduleTimer(1, true, [weak](Timer& t) {
        auto me = weak.lock();
        if (!me) return t.invalidate();
        // The tick after the count reaches 3600 parks the timer instead of adding, so the count
        // stops there until the next answer.
        if (me->shijian >= 3600) t.setFireDate(kDistantFuture);
        else ++me->shijian;
    });
    // Parked before the base load, so that nothing is counted before a first answer and the page
    // hooks find the timer in place.
    timer->setFireDate(kDistantFuture);
    EarlierListScreen::viewDidLoad();
    // Read after the base load, by which time lists and tabButtons must each hold two entries.
    tableView = lists[0]->table;
    tableView1 = lists[1]->table;
    paymentBtn = tabButtons[0];
    evaluateBtn = tabButtons[1];
}

void EarlierTripListScreen::wireTab(const ButtonPtr& tab, int index) {
    if (index == 0) tab->addTarget(this, &EarlierTripListScreen::PaymentCilck, TouchUpInside);
    else tab->addTarget(this, &EarlierTripListScreen::EvaluateOneCilck, TouchUpInside);
}

void EarlierTripListScreen::PaymentCilck(ViewPtr) { selectTab(0); }

void EarlierTripListScreen::EvaluateOneCilck(ViewPtr) { selectTab(1); }

void EarlierTripListScreen::listView(int list) {
    if (list == 0) PaymentView();
    else EvaluateOneView();
}

void EarlierTripListScreen::PaymentView() { startList(0); }

void EarlierTripListScreen::EvaluateOneView() { startList(1); }

void EarlierTripListScreen::sendPage(int list) {
    if (list == 0) WillLoadDatas();
    else LoadDatas();
}

void EarlierTripListScreen::WillLoadDatas() {
    send(0, handler(&EarlierTripListScreen::WillSuccessful), handler(&EarlierTripListScreen::WillFailure));
}

void EarlierTripListScreen::LoadDatas() {
    send(1, handler(&EarlierTripListScreen::Successful), handler(&EarlierTripListScreen::Failure));
}

void EarlierTripListScreen::WillSuccessful(const Value& answer) { listAnswered(answer); }

void EarlierTripListScreen::WillFailure(const Value& failure) { listFailed(failure); }

void EarlierTripListScreen::Successful(const Value& answer) { listAnswered(answer); }

void EarlierTripListScreen::Failure(const Value& failure) { listFailed(failure); }

ViewPtr EarlierTripListScreen::makeEmptyView(int list) { return list == 0 ? travelView() : travelTwoView(); }

ViewPtr EarlierTripListScreen::travelView() {
    // wire is a plain function pointer, so the lambda can capture nothing and gets the screen as
    // an argument. The downcast holds because *this is what was passed.
    return trips::tripsEmptyView(*this, 0, tabTitles()[0], [](EarlierListScreen& s, const ButtonPtr& b) {
        b->addTarget(static_cast<EarlierTripListScreen*>(&s), &EarlierTripListScreen::travelClick, TouchUpInside);
    });
}

ViewPtr EarlierTripListScreen::travelTwoView() {
    return trips::tripsEmptyView(*this, 1, tabTitles()[1], [](EarlierListScreen& s, const ButtonPtr& b) {
        b->addTarget(static_cast<EarlierTripListScreen*>(&s), &EarlierTripListScreen::travelClick, TouchUpInside);
    });
}

void EarlierTripListScreen::travelClick(ViewPtr) { trips::leaveWithOrder(*this); }

// Freezes the count while the first list waits for an answer; shijian keeps its value, and
// pageArrived(0) starts it again.
void EarlierTripListScreen::pageRequested(int list) {
    if (list == 0 && timer) timer->setFireDate(kDistantFuture);
}

void EarlierTripListScreen::pageArrived(int list) {
    if (list != 0 || !timer) return;
    // Zeroed before the timer is made due at once, so the first tick gives 1 straight away and
    // later ticks follow a second apart.
    shijian = 0;
    timer->setFireDate(RunLoop::main().now());
}

}  // namespace earlier::orders

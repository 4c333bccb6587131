/*
 * Runs the favourites screen: two tabs over a sideways pager, with saved lines on the first page
 * and saved guides on the second. The guide grid is loaded and filled here, while the lines page
 * is a YTChioceCollectionView that loads itself and reports back through the delegate methods. Tab
 * taps and finished swipes end in the same two handlers, which keep buttons, mark and pager in
 * step. statcStr records which page to load again once a lapsed log-in has been renewed.
 */
#include "earlier/account/YTCollectionViewController.h"

#include <cmath>
#include <memory>
#include <string>

#include "discover/YTChoiceDetailViewController.h"
#include "earlier/account/ChoiceCollectionDelegate.h"
#include "earlier/account/YTChioceCollectionView.h"
#include "earlier/account/YTCollectionViewCell.h"
#include "earlier/booking/RegisteredScreen.h"
#include "net/RQHttpKit.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;

namespace earlier {

namespace {

const Color kTabGrey = Color::rgb(191, 191, 191);

const Color kTabBlue = Color::rgb(0, 156, 255);

const Color kRule = Color::rgb(233, 233, 233);

}  // namespace

// Finds the profile screen by its registered name, so its class need not be known here. The whole
// guide record travels under "guideDic".
void openGuideProfile(ViewController& from, const Value& guide) {
    auto vc = makeRegisteredScreen("YTFigureDetailsViewController", Value::object({{"guideDic", guide}}));
    if (vc && from.navigationController()) from.navigationController()->pushViewController(vc, true);
}

// Only builds the views. The requests wait for viewWillAppear, which relies on the pager and the
// grid made here.
void YTCollectionViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double w = root->bounds().width(), h = root->bounds().height();
    root->addSubview(addNav("我喜欢的", kLeftBack, kNone));
    const double top = kBarHeight;
    auto strip = std::make_shared<View>(Rect{0, top, w, 44});
    strip->setBackgroundColor(Color::white());
    root->addSubview(strip);
    // Each tab is half a point short of the middle, which leaves one point for the separator: at a
    // width of 320 the tabs cover 0 to 159.5 and 160.5 to 320.
    auto tab = [&](const std::string& title, double x, const char* id) {
        auto b = std::make_shared<Button>(Rect{x, top, w / 2 - 0.5, 44});
        b->setBackgroundColor(Color::white());
        b->titleLabel()->font = Font::system(14);
        b->setTitle(title);
        b->setTitleColor(kTabGrey);
        b->setTitleColor(kTabBlue, StateSelected);
        b->accessibilityIdentifier = id;
        root->addSubview(b);
        return b;
    };
    paymentBtn = tab("精选线路", 0, "tab0");
    evaluateBtn = tab("小九", w / 2 + 0.5, "tab1");
    paymentBtn->addTarget(this, &YTCollectionViewController::PaymentCilck, TouchUpInside);
    evaluateBtn->addTarget(this, &YTCollectionViewController::EvaluateOneCilck, TouchUpInside);
    paymentBtn->setSelected(true);
    auto separator = std::make_shared<View>(Rect{w / 2 - 0.5, top + 7, 1, 30});
    separator->setBackgroundColor(kRule);
    root->addSubview(separator);
    auto rule = std::make_shared<View>(Rect{0, top + 44, w, 1.5});
    rule->setBackgroundColor(kRule);
    root->addSubview(rule);
    // The mark is as wide as a tab and starts one point above the rule. It is added after the
    // buttons and the rule so that it is drawn over both, and the pager begins at its lower edge.
    statView = std::make_shared<View>(Rect{0, top + 43, w / 2 - 0.5, 2});
    auto mark = std::make_shared<ImageView>(statView->bounds());
    mark->setImage(imageNamed("line_checked"));
    mark->setBackgroundColor(kTabBlue);
    statView->addSubview(mark);
    root->addSubview(statView);

    const double pagerTop = statView->frame().maxY();
    scrollView = std::make_shared<ScrollView>(Rect{0, pagerTop, w, h - pagerTop});
    scrollView->pagingEnabled = true;
    scrollView->bounces = false;
    scrollView->showsHorizontalScrollIndicator = false;
    scrollView->setBackgroundColor(Color::clear());
    // Two pages wide: offset 0 shows the lines and offset w the guides, which is why the grid's
    // frame starts at x = w.
    scrollView->setContentSize({w * 2, h - pagerTop});
    scrollView->setDelegate(sharedAs<ScrollViewDelegate>(this));
    scrollView->accessibilityIdentifier = "pager";
    root->addSubview(scrollView);

    auto layout = std::make_shared<FlowLayout>();
    // On a 320-point screen three tiles and two gaps take 3 * 90 + 2 * 10 = 290 points; a fourth
    // tile would need 390.
    layout->itemSize = {90, 120};
    layout->minimumLineSpacing = 10;
    layout->minimumInteritemSpacing = 10;
    layout->sectionInset = {10, 0, 10, 10};
    collectionView = std::make_shared<CollectionView>(Rect{w, 0, w, h - pagerTop}, layout);
    collectionView->setBackgroundColor(Color::clear());
    collectionView->accessibilityIdentifier = "guideGrid";
    // Falls back to a plain cell when the nib gives no guide tile; cellForItemAtIndexPath checks
    // for that case.
    collectionView->registerClass("Cell", [] {
        CollectionViewCellPtr c = YTCollectionViewCell::loadFromNib();
        return c ? c : std::make_shared<CollectionViewCell>();
    });
    collectionView->setDataSource(sharedAs<CollectionViewDataSource>(this));
    // This pointer shares the controller's existing ownership and merely points at its flow-layout
    // delegate part. A shared_ptr made from the bare pointer would count separately and delete the
    // controller a second time.
    collectionView->setDelegate(std::shared_ptr<CollectionViewDelegate>(std::static_pointer_cast<YTCollectionViewController>(shared_from_this()), static_cast<CollectionViewDelegateFlowLayout*>(this)));
    scrollView->addSubview(collectionView);
}

// Loads both pages on each real return to the screen, so favourites changed on a pushed screen
// show up.
void YTCollectionViewController::viewWillAppear(bool animated) {
    YTBaseViewController::viewWillAppear(animated);
    // Back after a swipe let go short the lists keep their place.
    if (appearsWithoutHavingLeft()) return;
    LoadData();
    jingxuanchoiceCollectView();
}

// Swaps in a new view instead of reloading the old one, since create sends the request itself. The
// old view must leave the pager first, or the two would lie on top of each other.
void YTCollectionViewController::jingxuanchoiceCollectView() {
    if (chioceCollectView) chioceCollectView->removeFromSuperview();
    // Only the size is taken from the pager; the page belongs at 0, 0 whichever tab is on show.
    const Rect page{0, 0, scrollView->bounds().width(), scrollView->bounds().height()};
    chioceCollectView = YTChioceCollectionView::create(page, Value());
    // Shares ownership like the grid's delegate above, but the field is weak, so the page does not
    // keep the controller alive.
    chioceCollectView->delegate = std::shared_ptr<ChoiceCollectionDelegate>(std::static_pointer_cast<YTCollectionViewController>(shared_from_this()), static_cast<ChoiceCollectionDelegate*>(this));
    chioceCollectView->accessibilityIdentifier = "chioceCollectView";
    scrollView->addSubview(chioceCollectView);
}

void YTCollectionViewController::LoadData() {
    // Set before sending, so that a log-in renewed after this request lapses leads back to
    // LoadData.
    statcStr = "0";
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/collect/list"), "POST", paramDic(Value()), self(),
                                    handler(&YTCollectionViewController::Successful),
                                    handler(&YTCollectionViewController::Failure), view());
}

void YTCollectionViewController::Successful(const Value& answer) {
    dateArray = Value::array();
    for (const auto& r : answer["respBody"].items())
        if (r.isObject()) dateArray.push(r);
    // The empty view follows the rows: it goes when favourites arrive.
    if (dateArray.count() == 0 && !emptyView) {
        // Made only while none is on show, so a second empty answer does not stack another notice.
        emptyView = noData("暂无数据");
        const Rect f = emptyView->frame(), g = collectionView->bounds();
        // Centres the notice in the grid: one 200 wide in a 320-wide grid starts at (320 - 200) /
        // 2 = 60.
        emptyView->setFrame({(g.width() - f.width()) / 2, (g.height() - f.height()) / 2, f.width(), f.height()});
        collectionView->addSubview(emptyView);
    } else if (dateArray.count() > 0 && emptyView) {
        emptyView->removeFromSuperview();
        emptyView.reset();
    }
    collectionView->reloadData();
}

// When the re-login takes over, no alert is shown and LoginSuccessful carries on from there.
void YTCollectionViewController::Failure(const Value& failure) {
    if (loginAgainIfLapsed(failure)) return;
    alertShowWithMsg(failure["msg"].description());
}

// Loads again what statcStr names: "0" the guides, "1" the lines page. Other values, such as the
// empty string before the first load, repeat nothing.
void YTCollectionViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    if (statcStr == "0") LoadData();
    else if (statcStr == "1") jingxuanchoiceCollectView();
}

// Serves a tap on the tab as well as a swipe that ended on the first page, and ignores the sender.
// After a swipe the pager already stands at offset 0, so only the buttons and the mark change.
void YTCollectionViewController::PaymentCilck(ViewPtr) {
    paymentBtn->setSelected(true);
    evaluateBtn->setSelected(false);
    AnimationsImgView(paymentBtn);
    scrollView->setContentOffset({0, scrollView->contentOffset().y});
}

// The counterpart for the second page: the offset is one pager width, such as 320, where the grid
// begins.
void YTCollectionViewController::EvaluateOneCilck(ViewPtr) {
    evaluateBtn->setSelected(true);
    paymentBtn->setSelected(false);
    AnimationsImgView(evaluateBtn);
    scrollView->setContentOffset({scrollView->bounds().width(), scrollView->contentOffset().y});
}

// Changes x alone, so the mark keeps its height and width. The block captures the mark itself
// instead of the controller, so it does not depend on the controller still being there.
void YTCollectionViewController::AnimationsImgView(const ViewPtr& tab) {
    auto indicator = statView;
    const double x = tab->frame().minX();
    View::animate(0.2, [indicator, x] {
        Rect f = indicator->frame();
        indicator->setFrame({x, f.minY(), f.width(), f.height()});
    });
}

void YTCollectionViewController::scrollViewDidEndDecelerating(ScrollView& sv) {
    // The controller is also the grid's delegate, so scrolling that does not come from the pager
    // is turned away. The width test prevents a division by zero.
    if (&sv != scrollView.get() || view()->bounds().width() <= 0) return;
    // In a 320-wide view, offset 0 gives page 0 and offset 320 gives page 1.
    const int page = int(std::floor(sv.contentOffset().x / view()->bounds().width()));
    if (page == 0) PaymentCilck(paymentBtn);
    else if (page == 1) EvaluateOneCilck(evaluateBtn);
}

int YTCollectionViewController::numberOfItemsInSection(CollectionView&, int) { return int(dateArray.count()); }

CollectionViewCellPtr YTCollectionViewController::cellForItemAtIndexPath(CollectionView& cv, const IndexPath& ip) {
    auto cell = cv.dequeueReusableCell<YTCollectionViewCell>("Cell", ip);
    if (!cell) return std::make_shared<CollectionViewCell>();
    // A place outside dateArray gets the tile as it is, without reading past the end.
    if (ip.row < 0 || size_t(ip.row) >= dateArray.count()) return cell;
    const Value& guide = dateArray[size_t(ip.row)];
    // A missing icon, or one that is not a string, counts as empty and shows the stock picture
    // without starting a load.
    const std::string icon = guide["icon"].isString() ? guide["icon"].stringValue() : "";
    if (icon.empty()) cell->nameImgView->setImage(imageNamed("me_pass_img1"));
    else setImageWithURL(cell->nameImgView, icon, imageNamed("me_pass_img1"));
    cell->nameImgView->setContentMode(ContentMode::ScaleAspectFill);
    cell->nameImgView->setBorderColor(Color::white());
    cell->nameImgView->setBorderWidth(1);
    // Half the tile picture's 64 points is 32, which turns the square into a circle once clipping
    // is on.
    cell->nameImgView->setCornerRadius(cell->nameImgView->bounds().height() / 2);
    cell->nameImgView->setClipsToBounds(true);
    cell->nameLab->setText(guide["realName"].stringValue());
    cell->zhiyeLab->setText(guide["major"].stringValue());
    cell->biaoqianBtn->setImage(imageNamed("wo_col_icon"));
    // Clears the target left from the tile's earlier use, so that adding it again does not pile up
    // registrations.
    cell->biaoqianBtn->removeTargets(TouchUpInside);
    cell->biaoqianBtn->addTarget(this, &YTCollectionViewController::CollectionCilck, TouchUpInside);
    return cell;
}

void YTCollectionViewController::didSelectItemAtIndexPath(CollectionView&, const IndexPath& ip) {
    if (ip.row < 0 || size_t(ip.row) >= dateArray.count()) return;
    openGuideProfile(*this, dateArray[size_t(ip.row)]);
}

// The tile's place is looked up at the time of the tap, so it stays right after a reload has moved
// tiles. As in the lines list, the climb stops at the first cell found.
void YTCollectionViewController::CollectionCilck(ViewPtr sender) {
    for (auto v = sender ? sender->superview() : nullptr; v; v = v->superview()) {
        auto cell = std::dynamic_pointer_cast<CollectionViewCell>(v);
        if (!cell) continue;
        auto ip = collectionView->indexPathForCell(cell);
        if (ip && ip->row >= 0 && size_t(ip->row) < dateArray.count())
            collectionLoadData(dateArray[size_t(ip->row)]["uid"].stringValue());
        return;
    }
}

// The guide's uid is sent as "guide_id", with "add" as the string "-1". Success loads the list
// again, so the tiles follow the server and not a local edit.
void YTCollectionViewController::collectionLoadData(const std::string& guideUid) {
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/collect/add"), "POST",
                                    paramDic(Value::object({{"add", "-1"}, {"guide_id", guideUid}})), self(),
                                    handler(&YTCollectionViewController::collectionSuccessful),
                                    handler(&YTCollectionViewController::collectionFailure), view());
}

void YTCollectionViewController::collectionSuccessful(const Value&) { LoadData(); }

// After a renewed log-in LoginSuccessful loads a list but does not send this change again, so the
// user is asked to retry.
void YTCollectionViewController::collectionFailure(const Value& failure) {
    if (failure["errCode"].stringValue() == "0107") {
        LoginLoadData();
        alertShowWithMsg("操作失败，请重试!");
        return;
    }
    alertShowWithMsg(failure["msg"].description());
}

// The line is handed over before the push, so it is in place when the detail screen loads its
// view.
void YTCollectionViewController::choiceCollectionIndexPathDic(const Value& line) {
    auto page = std::make_shared<YTChoiceDetailViewController>();
    page->dataDic = line;
    if (navigationController()) navigationController()->pushViewController(page, true);
}

// The answer true tells the lines page that the text was shown, so it does not show it a second
// time.
bool YTCollectionViewController::choiceCollectionAlert(const std::string& text) {
    alertShowWithMsg(text);
    return true;
}

// The two codes differ: the page's "0" becomes "1" in statcStr, so LoginSuccessful rebuilds the
// lines page and not the guide grid. It is stored before LoginLoadData so that it is there when
// the log-in answers.
bool YTCollectionViewController::choiceCollectionFailureStatc(const std::string& statc) {
    if (statc == "0") statcStr = "1";
    return LoginLoadData();
}

}  // namespace earlier

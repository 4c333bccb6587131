/*
 * Shows the guide's scenic spots in a three-column grid, lets the user mark several, and posts the
 * marked ones when the right bar button is pressed. dataArray holds the spots on show, filled from
 * the server and by newly added spots; xuanZhongArray holds the marked ones, and cells read their
 * tick from it through isMarked. The item after the last spot opens the adding screen, whose
 * answer comes back as a notification observed for one answer at a time. Choices stay local until
 * they are confirmed.
 */
#include "guide/YTJingDianViewController.h"

#include "guide/YTAddJingDianViewController.h"
#include "net/SignedInState.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"

using namespace plat;

YTJingDianCollectionViewCell::YTJingDianCollectionViewCell() {
    yuanView = std::make_shared<View>(Rect{});
    contentView()->addSubview(yuanView);
    iconImgView = std::make_shared<ImageView>(Rect{});
    yuanView->addSubview(iconImgView);
    bgImgView = std::make_shared<ImageView>(Rect{});
    yuanView->addSubview(bgImgView);
    nameLab = std::make_shared<Label>(Rect{});
    nameLab->font = Font::system(12);
    nameLab->textColor = Color::white();
    nameLab->textAlignment = TextAlignment::Center;
    yuanView->addSubview(nameLab);
    xuanzeBtn = std::make_shared<Button>(Rect{});
    xuanzeBtn->setUserInteractionEnabled(false);  // the cell's tap toggles it
    contentView()->addSubview(xuanzeBtn);
}

void YTJingDianCollectionViewCell::layoutSubviews() {
    CollectionViewCell::layoutSubviews();
    const Rect b = contentView()->bounds();
    yuanView->setFrame(b);
    iconImgView->setFrame({0, 0, b.width(), b.height()});
    bgImgView->setFrame({0, b.height() - 24, b.width(), 24});
    nameLab->setFrame({2, b.height() - 24, b.width() - 4, 24});
    xuanzeBtn->setFrame({b.width() - 28, 4, 24, 24});
}

YTJingDianViewController::~YTJingDianViewController() {
    // The observer is named by its ViewController address; the cast picks it among this class's
    // several bases, as addNotif does too.
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this));
}

// Marks are matched by sameSpot, not by position, so they hold when dataArray grows or the grid is
// rebuilt.
bool YTJingDianViewController::isMarked(const Value& spot) const {
    for (const auto& m : xuanZhongArray.items())
        if (sameSpot(m, spot)) return true;
    return false;
}

void YTJingDianViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    view()->addSubview(addNav("景点管理", kLeftBack, kRightText));
    nav_rightBtn->setTitle("确定");
    nav_rightBtn->setImage(imageNamed(""));
    nav_rightBtn->setTitleColor(Color::rgb(0, 156, 255));
    myCollectionView();
    LoadData();
}

void YTJingDianViewController::myCollectionView() {
    if (jingDianCollectionView) jingDianCollectionView->removeFromSuperview();
    const double W = view()->W(), H = view()->H();
    auto layout = std::make_shared<FlowLayout>();
    // A line takes two side insets and two gaps of 10 plus one spare point: at W = 320 the side is
    // 93, and 3 * 93 + 40 = 319.
    const double side = (W - 41) / 3;
    layout->itemSize = {side, side};
    layout->minimumLineSpacing = 10;
    layout->minimumInteritemSpacing = 10;
    layout->sectionInset = {10, 10, 10, 10};
    // Columns hold: a short last line does not spread its spots apart.
    layout->linesFromLeadingEdge = true;
    jingDianCollectionView = std::make_shared<CollectionView>(Rect{0, 64, W, H - 64}, layout);
    jingDianCollectionView->setBackgroundColor(Color::clear());
    jingDianCollectionView->registerClass<YTJingDianCollectionViewCell>("Cell");
    auto me = weak_from_this().lock();
    jingDianCollectionView->setDataSource(
        std::shared_ptr<CollectionViewDataSource>(me, static_cast<CollectionViewDataSource*>(this)));
    jingDianCollectionView->setDelegate(
        std::shared_ptr<CollectionViewDelegate>(me, static_cast<CollectionViewDelegateFlowLayout*>(this)));
    view()->insertSubview(jingDianCollectionView, 0);
    jingDianCollectionView->reloadData();
}

void YTJingDianViewController::LoadData() {
    net::RQHttpKit::AsyncRequestApi("/choiceManage/getScenics", "POST",
                                    paramDic(Value::object({{"accID", net::SignedInState::userField("uid")}})), self(),
                                    handler(&YTJingDianViewController::Successful),
                                    handler(&YTJingDianViewController::Failure), view());
}

void YTJingDianViewController::Successful(const Value& answer) {
    // Entries that are not objects are dropped, as the cells read named fields from each spot.
    for (const auto& s : answer["respBody"]["scenics"].items())
        if (s.isObject()) dataArray.push(s);
    jingDianCollectionView->reloadData();
}

void YTJingDianViewController::Failure(const Value& failure) {
    // A lapsed sign-in shows no message here; LoginSuccessful repeats the load afterwards.
    if (loginAgainIfLapsed(failure)) return;
    alertShowWithMsg(failure["msg"].stringValue());
}

void YTJingDianViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    LoadData();
}

// The extra item is the add item, so it is there even with no spots; its index equals
// dataArray.count().
int YTJingDianViewController::numberOfItemsInSection(CollectionView&, int) { return int(dataArray.count() + 1); }

CollectionViewCellPtr YTJingDianViewController::cellForItemAtIndexPath(CollectionView& cv, const IndexPath& ip) {
    auto cell = cv.dequeueReusableCell<YTJingDianCollectionViewCell>("Cell", ip);
    if (!cell) return std::make_shared<YTJingDianCollectionViewCell>();
    const size_t i = size_t(ip.item());
    cell->yuanView->setCornerRadius(5);
    cell->yuanView->setClipsToBounds(true);
    cell->iconImgView->setContentMode(ContentMode::ScaleAspectFill);
    cell->iconImgView->setClipsToBounds(true);
    if (i < dataArray.count()) {
        const Value& spot = dataArray[i];
        // The tick is set anew each time because a reused cell may carry another spot's.
        cell->xuanzeBtn->setSelected(isMarked(spot));
        cell->xuanzeBtn->setImage(imageNamed("jdgl_main_btn_none"));
        cell->xuanzeBtn->setImage(imageNamed("jdgl_main_btn_checked"), StateSelected);
        cell->bgImgView->setImage(imageNamed("pub_bj11"));
        cell->nameLab->numberOfLines = 0;
        cell->nameLab->setText(spot["scenicName"].stringValue());
        setImageWithURL(cell->iconImgView, spot["scenicPics"].stringValue(), imageNamed("me_pass_img1"));
    } else {
        // A reused cell may still show a spot, so its tick, in both states, its name strip and its
        // name are all cleared.
        cell->iconImgView->setImage(imageNamed("addJingDian"));
        cell->xuanzeBtn->setSelected(false);
        cell->xuanzeBtn->setImage(nullptr);
        cell->xuanzeBtn->setImage(nullptr, StateSelected);
        cell->bgImgView->setImage(nullptr);
        cell->nameLab->setText("");
    }
    return cell;
}

void YTJingDianViewController::didSelectItemAtIndexPath(CollectionView& cv, const IndexPath& ip) {
    const size_t i = size_t(ip.item());
    if (i < dataArray.count()) {
        const Value spot = dataArray[i];
        auto cell = std::dynamic_pointer_cast<YTJingDianCollectionViewCell>(cv.cellForItemAtIndexPath(ip));
        // A tap flips the mark: the button is changed in place when the cell exists, and the list
        // in either case, so nothing needs reloading.
        const bool marked = !isMarked(spot);
        if (cell) cell->xuanzeBtn->setSelected(marked);
        if (marked) {
            xuanZhongArray.push(spot);
        } else {
            // A spot is pushed just when it is unmarked, so taps make no second entry and the
            // first match is the one to remove.
            for (size_t k = 0; k < xuanZhongArray.count(); ++k)
                if (sameSpot(xuanZhongArray[k], spot)) {
                    xuanZhongArray.removeAt(k);
                    break;
                }
        }
        return;
    }
    if (auto nav = navigationController()) nav->pushViewController(std::make_shared<YTAddJingDianViewController>(), true);
    // If no answer came since the last visit the observer is still in place; a second one could
    // append the new spot twice.
    if (observingNew_) return;
    observingNew_ = true;
    // The handler holds a weak pointer, so it does not keep the controller alive and does nothing
    // once it is gone.
    std::weak_ptr<YTJingDianViewController> weak = std::static_pointer_cast<YTJingDianViewController>(shared_from_this());
    NotificationCenter::defaultCenter().addObserver(self(), YTAddJingDianViewController::kAddedNotification,
                                                    [weak](const Notification& n) {
                                                        if (auto me = weak.lock()) me->addNotif(n.userInfo);
                                                    });
}

void YTJingDianViewController::addNotif(const Value& userInfo) {
    // The registration is dropped before the answer is looked at, so an empty one ends it too and
    // the next tap on the add item observes anew.
    observingNew_ = false;
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this),
                                                       YTAddJingDianViewController::kAddedNotification);
    if (!userInfo.isObject() || userInfo.count() == 0) return;
    dataArray.push(userInfo);
    myCollectionView();
}

void YTJingDianViewController::PreservationClick(ViewPtr) {
    // Posted before the pop, with the marked list even if it is empty.
    NotificationCenter::defaultCenter().post(kChosenNotification, Value::object({{"jingdian", xuanZhongArray}}), {},
                                             self());
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// The first favourites screen: featured lines in a list, guides in a grid,
// each removable by its heart.

#include <cmath>

#include "discover/YTChoiceDetailViewController.h"
#include "earlier/account/EarlierProfileScreens.h"
#include "earlier/booking/EarlierBookingScreens.h"
#include "net/SignedInState.h"
#include "platform/foundation/Text.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Color.h"
#include "platform/ui/Nib.h"

using namespace plat;

namespace earlier {

namespace {

const Color kPriceRed = Color::rgb(250, 90, 93);
const Color kTabGrey = Color::rgb(191, 191, 191);
const Color kTabBlue = Color::rgb(0, 156, 255);
const Color kRule = Color::rgb(233, 233, 233);

// Read anew for each request, so a request sent after another sign-in carries the user of that
// moment.
std::string uid() { return net::SignedInState::userField("uid"); }

// A body of the list view's own form: {"id": "I", "plainText": JSON of args}.
Value lineBody(const Value& args) { return Value::object({{"id", "I"}, {"plainText", args.toJson()}}); }

// Builds the row in code under the nib's name. The white card is 95 high in a cell of 100, which
// leaves a 5 point gap between rows; the table draws no separators.
std::vector<ViewPtr> buildLineCellNib() {
    auto cell = std::make_shared<YTChioceCollectionTableViewCell>();
    cell->setFrame({0, 0, 320, 100});
    auto content = cell->contentView();
    content->setFrame({0, 0, 320, 100});
    auto card = std::make_shared<View>(Rect{0, 0, 320, 95});
    card->setBackgroundColor(Color::white());
    content->addSubview(card);
    cell->iconImgView = std::make_shared<ImageView>(Rect{10, 10, 100, 75});
    cell->iconImgView->setContentMode(ContentMode::ScaleAspectFill);
    cell->iconImgView->setClipsToBounds(true);
    cell->iconImgView->setBackgroundColor(Color::rgb(225, 225, 225));
    cell->iconImgView->accessibilityIdentifier = "iconImgView";
    content->addSubview(cell->iconImgView);
    // Ends at x = 280, exactly where the heart button begins, so a long name does not run under
    // it.
    cell->nameLab = std::make_shared<Label>(Rect{120, 10, 160, 20});
    cell->nameLab->font = Font::system(15);
    cell->nameLab->accessibilityIdentifier = "nameLab";
    content->addSubview(cell->nameLab);
    cell->dateAndDayLab = std::make_shared<Label>(Rect{120, 34, 190, 18});
    cell->dateAndDayLab->font = Font::system(12);
    cell->dateAndDayLab->accessibilityIdentifier = "dateAndDayLab";
    content->addSubview(cell->dateAndDayLab);
    cell->moneyLab = std::make_shared<Label>(Rect{120, 60, 150, 24});
    cell->moneyLab->accessibilityIdentifier = "moneyLab";
    content->addSubview(cell->moneyLab);
    cell->shouchangBtn = std::make_shared<Button>(Rect{280, 5, 36, 36});
    cell->shouchangBtn->accessibilityIdentifier = "shouchangBtn";
    content->addSubview(cell->shouchangBtn);
    return {cell};
}

// The cell's constructor lays out its own subviews, so only the frame is given here.
std::vector<ViewPtr> buildGuideCellNib() {
    auto cell = std::make_shared<YTCollectionViewCell>(Rect{0, 0, 90, 120});
    return {cell};
}

}  // namespace

// Works on the first element of "price", either text or number. Anything else, such as text that
// does not parse, leaves just "￥". "1280.50" is split at its first point into "1280" and "50";
// "1280." has an empty fraction and shows without the point.
AttributedString favouriteLinePrice(const std::string& priceJson) {
    const Value parsed = Value::parse(priceJson).value_or(Value());
    const Value& first = parsed["price"][size_t(0)];
    std::string text = first.isString() ? first.stringValue() : first.isNumber() ? first.description() : "";
    std::string whole = text, fraction;
    if (auto dot = text.find('.'); dot != std::string::npos) {
        whole = text.substr(0, dot);
        fraction = text.substr(dot + 1);
    }
    const std::string head = "￥" + whole;
    AttributedString a(fraction.empty() ? head : head + "." + fraction);
    a.addColor(0, a.length(), kPriceRed);
    a.addFont(0, utf16Length(head), Font::system(18));
    // The ranges are in UTF-16 units, in which "￥" is one unit although it takes three bytes in
    // UTF-8. For "￥1280.50" the head is 5 units and the whole 8, so the small type starts at 5 and
    // covers 3.
    if (!fraction.empty()) a.addFont(utf16Length(head), a.length() - utf16Length(head), Font::system(12));
    return a;
}

// ---- cells ----

std::shared_ptr<YTChioceCollectionTableViewCell> YTChioceCollectionTableViewCell::loadFromNib() {
    // A nib already registered under this name is used as it is; the layout built here is only the
    // fallback.
    if (!hasNib(kNibName)) registerNib(kNibName, buildLineCellNib);
    std::shared_ptr<YTChioceCollectionTableViewCell> last;
    for (auto& v : loadNib(kNibName))
        if (auto c = std::dynamic_pointer_cast<YTChioceCollectionTableViewCell>(v)) last = c;
    // Building the cell directly covers a nib without a cell of this type, so callers need no null
    // check.
    return last ? last : std::static_pointer_cast<YTChioceCollectionTableViewCell>(buildLineCellNib().front());
}

void YTChioceCollectionTableViewCell::setSelected(bool selected, bool animated) {
    TableViewCell::setSelected(selected, animated);
    // Set on each call, so selecting or deselecting a row leaves these colours unchanged.
    if (dateAndDayLab) dateAndDayLab->textColor = Color::rgb(150, 150, 150);
    if (nameLab) nameLab->textColor = Color::rgb(20, 20, 20);
    if (shouchangBtn) {
        shouchangBtn->setTitle("");
        shouchangBtn->setImage(imageNamed("pic_scxz"));
    }
}

YTCollectionViewCell::YTCollectionViewCell() : CollectionViewCell(Rect{0, 0, 90, 120}) { build(); }
YTCollectionViewCell::YTCollectionViewCell(Rect frame) : CollectionViewCell(frame) { build(); }

// Places everything by the width at construction and does not follow later resizing. At the grid's
// width of 90 the 64 point picture starts at x = 13 and the button covers 58 to 90.
void YTCollectionViewCell::build() {
    auto content = contentView();
    const double w = bounds().width();
    nameImgView = std::make_shared<ImageView>(Rect{(w - 64) / 2, 8, 64, 64});
    nameImgView->accessibilityIdentifier = "nameImgView";
    content->addSubview(nameImgView);
    biaoqianImgView = std::make_shared<ImageView>(Rect{w - 26, 4, 20, 20});
    content->addSubview(biaoqianImgView);
    // Added after the small picture and larger than it, so the button lies on top and takes the
    // taps around it.
    biaoqianBtn = std::make_shared<Button>(Rect{w - 32, 0, 32, 32});
    biaoqianBtn->accessibilityIdentifier = "biaoqianBtn";
    content->addSubview(biaoqianBtn);
    nameLab = std::make_shared<Label>(Rect{0, 78, w, 18});
    nameLab->font = Font::system(14);
    nameLab->textAlignment = TextAlignment::Center;
    nameLab->accessibilityIdentifier = "nameLab";
    content->addSubview(nameLab);
    zhiyeLab = std::make_shared<Label>(Rect{0, 98, w, 16});
    zhiyeLab->font = Font::system(12);
    zhiyeLab->textColor = Color::gray();
    zhiyeLab->textAlignment = TextAlignment::Center;
    zhiyeLab->accessibilityIdentifier = "zhiyeLab";
    content->addSubview(zhiyeLab);
}

// Unlike the line cell's loader this can return null, when the nib's first view is of another
// type. The grid's cell factory then falls back to a plain cell.
std::shared_ptr<YTCollectionViewCell> YTCollectionViewCell::loadFromNib() {
    if (!hasNib(kNibName)) registerNib(kNibName, buildGuideCellNib);
    auto views = loadNib(kNibName);
    if (!views.empty())
        if (auto c = std::dynamic_pointer_cast<YTCollectionViewCell>(views.front())) return c;
    return nullptr;
}

// ---- the featured-lines list ----

std::shared_ptr<YTChioceCollectionView> YTChioceCollectionView::create(Rect frame, const Value&) {
    auto v = std::make_shared<YTChioceCollectionView>(frame);
    // Has to follow make_shared: setUp hands out shared pointers to the view, and there is no
    // shared owner before that line is done.
    v->setUp();
    return v;
}

void YTChioceCollectionView::setUp() {
    setBackgroundColor(Color::rgb(239, 239, 239));
    choiceTableView = std::make_shared<TableView>(bounds());
    choiceTableView->setSeparatorStyle(TableViewCellSeparatorStyle::None);
    choiceTableView->setBackgroundColor(Color::clear());
    choiceTableView->accessibilityIdentifier = "choiceTableView";
    choiceTableView->setDataSource(sharedAs<TableViewDataSource>(this));
    choiceTableView->setDelegate(sharedAs<TableViewDelegate>(this));
    addSubview(choiceTableView);
    // Comes last, when the table exists, because the answer's handler reloads it.
    LoadData();
}

void YTChioceCollectionView::LoadData() {
    // The callbacks hold the view weakly. The screen replaces this view often, and an answer for
    // one that is already gone is dropped.
    std::weak_ptr<YTChioceCollectionView> weak = std::static_pointer_cast<YTChioceCollectionView>(shared_from_this());
    net::RQHttpKit::AsyncRequestApi(
        "/enjoy/getCollection", "POST", lineBody(Value::object({{"userID", uid()}})), shared_from_this(),
        [weak](const Value& v) { if (auto me = weak.lock()) me->Successful(v); },
        [weak](const Value& v) { if (auto me = weak.lock()) me->Failure(v); }, nullptr);
}

void YTChioceCollectionView::Successful(const Value& answer) {
    // Starts from an empty list, so a reload never doubles rows. Entries that are not objects are
    // left out, and an answer without any empties the table.
    dataAry = Value::array();
    for (const auto& r : answer["respBody"].items())
        if (r.isObject()) dataAry.push(r);
    choiceTableView->reloadData();
}

void YTChioceCollectionView::Failure(const Value& failure) {
    if (failure["errCode"].stringValue() == "0107") {
        // A list that lapsed again after the re-login shows why, like any failure.
        auto d = delegate.lock();
        // The "0" makes the screen note that the list is waiting. True means a sign-in is under
        // way and this view will be replaced, so no message is shown; false, or no delegate, falls
        // through to the server's message.
        if (d && d->choiceCollectionFailureStatc("0")) return;
    }
    alertString(failure["msg"].description());
}

int YTChioceCollectionView::numberOfRowsInSection(TableView&, int) { return int(dataAry.count()); }

TableViewCellPtr YTChioceCollectionView::cellForRowAtIndexPath(TableView& tv, const IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<YTChioceCollectionTableViewCell>(
        tv.dequeueReusableCellWithIdentifier(YTChioceCollectionTableViewCell::kNibName));
    if (!cell) cell = YTChioceCollectionTableViewCell::loadFromNib();
    cell->selectionStyle = TableViewCellSelectionStyle::None;
    cell->setBackgroundColor(Color::clear());
    // A row beyond the data gets a bare cell, so the lookup below stays within the list.
    if (indexPath.row < 0 || size_t(indexPath.row) >= dataAry.count()) return std::make_shared<TableViewCell>();
    const Value& line = dataAry[size_t(indexPath.row)];
    // The sample's line records name their picture "coverIMG".
    const std::string picture = line["picture"].stringValue();
    setImageWithURL(cell->iconImgView, picture.empty() ? line["coverIMG"].stringValue() : picture);
    cell->nameLab->setText(line["name"].stringValue());
    cell->dateAndDayLab->setText("地点:" + line["conntry"].stringValue() + " " + line["city"].stringValue() +
                                 "  时间:" + line["day"].stringValue());
    // A reused cell still has the target from its earlier row; adding another without this would
    // send a request twice for one tap.
    cell->shouchangBtn->removeTargets(TouchUpInside);
    cell->shouchangBtn->addTarget(this, &YTChioceCollectionView::collectCilck, TouchUpInside);
    cell->moneyLab->setAttributedText(favouriteLinePrice(line["price"].stringValue()));
    // Puts on the heart picture and the text colours, which the steps above leave out, so it is
    // needed for a freshly loaded cell too.
    cell->setSelected(false);
    return cell;
}

std::optional<double> YTChioceCollectionView::heightForRowAtIndexPath(TableView& tv, const IndexPath& indexPath) {
    // The row is as high as its cell's frame, 100 for the layout built in this file, so a change
    // of that frame changes the rows as well. Asking for a height fills a cell on the way.
    return cellForRowAtIndexPath(tv, indexPath)->frame().height();
}

void YTChioceCollectionView::didSelectRowAtIndexPath(TableView& tv, const IndexPath& indexPath) {
    tv.deselectRowAtIndexPath(indexPath, true);
    auto d = delegate.lock();
    // With the delegate gone or the row out of range, the tap merely deselects.
    if (d && indexPath.row >= 0 && size_t(indexPath.row) < dataAry.count())
        d->choiceCollectionIndexPathDic(dataAry[size_t(indexPath.row)]);
}

// Climbs from the heart to the nearest enclosing cell and asks the table for its row. The row is
// looked up at the time of the tap, so no index has to be kept in the button. A sender outside a
// cell does nothing.
void YTChioceCollectionView::collectCilck(ViewPtr sender) {
    for (auto v = sender ? sender->superview() : nullptr; v; v = v->superview()) {
        auto cell = std::dynamic_pointer_cast<TableViewCell>(v);
        if (!cell) continue;
        path = choiceTableView->indexPathForCell(cell);
        if (path && path->row >= 0 && size_t(path->row) < dataAry.count()) xihuanLoadData(dataAry[size_t(path->row)]);
        return;
    }
}

// Sent by the heart to take the line out of the favourites. The row stays visible until the
// request succeeds; the list is then fetched again, not edited in place.
void YTChioceCollectionView::xihuanLoadData(const Value& line) {
    std::weak_ptr<YTChioceCollectionView> weak = std::static_pointer_cast<YTChioceCollectionView>(shared_from_this());
    const Value args = Value::object({{"gameID", line["id"].stringValue()}, {"userID", uid()}, {"status", "1"}});
    net::RQHttpKit::AsyncRequestApi(
        "/enjoy/addCollection", "POST", lineBody(args), shared_from_this(),
        [weak](const Value& v) { if (auto me = weak.lock()) me->XiHuanFeiSuccessful(v); },
        [weak](const Value& v) { if (auto me = weak.lock()) me->XiHuanFeiFailure(v); }, nullptr);
}

void YTChioceCollectionView::XiHuanFeiSuccessful(const Value&) { LoadData(); }

void YTChioceCollectionView::XiHuanFeiFailure(const Value& failure) {
    if (failure["errCode"].stringValue() == "0107") {
        auto d = delegate.lock();
        // The re-login replaces this view, so its own toast would go with it.
        if (!d || !d->choiceCollectionAlert("取消收藏失败，请重新操作")) alertString("取消收藏失败，请重新操作");
        // Follows the message because signing in again leads to a new list view. The result is not
        // needed, as the user has already been told to repeat the tap.
        if (d) d->choiceCollectionFailureStatc("0");
        return;
    }
    alertString(failure["msg"].description());
}

// ---- the screen ----

void openGuideProfile(ViewController& from, const Value& guide) {
    // The guide's whole record travels as "guideDic". An unregistered screen or a missing
    // navigation controller leaves the user where they are.
    auto vc = makeRegisteredScreen("YTFigureDetailsViewController", Value::object({{"guideDic", guide}}));
    if (vc && from.navigationController()) from.navigationController()->pushViewController(vc, true);
}

void YTCollectionViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double w = root->bounds().width(), h = root->bounds().height();
    root->addSubview(addNav("我喜欢的", kLeftBack, kNone));
    const double top = kBarHeight;
    auto strip = std::make_shared<View>(Rect{0, top, w, 44});
    strip->setBackgroundColor(Color::white());
    root->addSubview(strip);
    // Both tabs are half the width less half a point. At a width of 320 they cover 0 to 159.5 and
    // 160.5 to 320, and the separator fills the point between them.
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
    // Two points high from 43 below the bar, so it overlaps the tab's lower edge and the grey
    // rule. It is added after both and is therefore drawn over them.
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
    // Two pages side by side: the lines list at x = 0 and the guide grid at x = w. The tab
    // handlers and the page calculation rely on this order.
    scrollView->setContentSize({w * 2, h - pagerTop});
    scrollView->setDelegate(sharedAs<ScrollViewDelegate>(this));
    scrollView->accessibilityIdentifier = "pager";
    root->addSubview(scrollView);

    auto layout = std::make_shared<FlowLayout>();
    layout->itemSize = {90, 120};
    layout->minimumLineSpacing = 10;
    layout->minimumInteritemSpacing = 10;
    layout->sectionInset = {10, 0, 10, 10};
    collectionView = std::make_shared<CollectionView>(Rect{w, 0, w, h - pagerTop}, layout);
    collectionView->setBackgroundColor(Color::clear());
    collectionView->accessibilityIdentifier = "guideGrid";
    // The factory must return some cell, so a plain one stands in when the nib gives none; the
    // fill method below checks for that.
    collectionView->registerClass("Cell", [] {
        CollectionViewCellPtr c = YTCollectionViewCell::loadFromNib();
        return c ? c : std::make_shared<CollectionViewCell>();
    });
    collectionView->setDataSource(sharedAs<CollectionViewDataSource>(this));
    // Shares the controller's ownership count while pointing at its flow layout base, the one
    // through which this class is a collection view delegate.
    collectionView->setDelegate(std::shared_ptr<CollectionViewDelegate>(std::static_pointer_cast<YTCollectionViewController>(shared_from_this()), static_cast<CollectionViewDelegateFlowLayout*>(this)));
    scrollView->addSubview(collectionView);
}

// Both pages are fetched on each appearance, so a favourite changed on a pushed page is up to date
// on return. The pager and grid were made in viewDidLoad, which runs before this.
void YTCollectionViewController::viewWillAppear(bool animated) {
    YTBaseViewController::viewWillAppear(animated);
    LoadData();
    jingxuanchoiceCollectView();
}

void YTCollectionViewController::jingxuanchoiceCollectView() {
    // The old list goes first, or every appearance would leave another one stacked in the pager.
    // It takes its rows and scroll position with it.
    if (chioceCollectView) chioceCollectView->removeFromSuperview();
    const Rect page{0, 0, scrollView->bounds().width(), scrollView->bounds().height()};
    chioceCollectView = YTChioceCollectionView::create(page, Value());
    // The list keeps only a weak pointer, so this temporary shared pointer does not tie the
    // screen's life to its child.
    chioceCollectView->delegate = std::shared_ptr<ChoiceCollectionDelegate>(std::static_pointer_cast<YTCollectionViewController>(shared_from_this()), static_cast<ChoiceCollectionDelegate*>(this));
    chioceCollectView->accessibilityIdentifier = "chioceCollectView";
    scrollView->addSubview(chioceCollectView);
}

void YTCollectionViewController::LoadData() {
    // Set before the request, so that a lapsed session found by its answer leads LoginSuccessful
    // back to the grid.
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
        // Made only when none is there, so repeated empty answers do not stack views. It is
        // centred in the grid: 100 wide in 320 starts at x = 110.
        emptyView = noData("暂无数据");
        const Rect f = emptyView->frame(), g = collectionView->bounds();
        emptyView->setFrame({(g.width() - f.width()) / 2, (g.height() - f.height()) / 2, f.width(), f.height()});
        collectionView->addSubview(emptyView);
    } else if (dateArray.count() > 0 && emptyView) {
        emptyView->removeFromSuperview();
        emptyView.reset();
    }
    collectionView->reloadData();
}

void YTCollectionViewController::Failure(const Value& failure) {
    // When this reports true nothing is shown; the reload follows from LoginSuccessful.
    if (loginAgainIfLapsed(failure)) return;
    alertShowWithMsg(failure["msg"].description());
}

void YTCollectionViewController::LoginSuccessful(const Value& answer) {
    // The base class deals with the new sign-in before the reload sends its request.
    YTBaseViewController::LoginSuccessful(answer);
    if (statcStr == "0") LoadData();
    else if (statcStr == "1") jingxuanchoiceCollectView();
}

// Also called when a swipe ends on this page, so it has to be harmless when the tab is already
// selected.
void YTCollectionViewController::PaymentCilck(ViewPtr) {
    paymentBtn->setSelected(true);
    evaluateBtn->setSelected(false);
    AnimationsImgView(paymentBtn);
    // Only x changes page; the vertical offset is passed back unchanged.
    scrollView->setContentOffset({0, scrollView->contentOffset().y});
}

void YTCollectionViewController::EvaluateOneCilck(ViewPtr) {
    evaluateBtn->setSelected(true);
    paymentBtn->setSelected(false);
    AnimationsImgView(evaluateBtn);
    scrollView->setContentOffset({scrollView->bounds().width(), scrollView->contentOffset().y});
}

void YTCollectionViewController::AnimationsImgView(const ViewPtr& tab) {
    // The block captures the indicator itself, not the screen, so it stays valid even if the
    // screen goes first. Only x moves; the size and height on the page stay.
    auto indicator = statView;
    const double x = tab->frame().minX();
    View::animate(0.2, [indicator, x] {
        Rect f = indicator->frame();
        indicator->setFrame({x, f.minY(), f.width(), f.height()});
    });
}

void YTCollectionViewController::scrollViewDidEndDecelerating(ScrollView& sv) {
    // Only the pager may switch tabs, not another scroll view that reports here. The width check
    // keeps the division below from dividing by zero.
    if (&sv != scrollView.get() || view()->bounds().width() <= 0) return;
    // At a width of 320 an offset of 320 gives page 1 and 319 still gives page 0.
    const int page = int(std::floor(sv.contentOffset().x / view()->bounds().width()));
    if (page == 0) PaymentCilck(paymentBtn);
    else if (page == 1) EvaluateOneCilck(evaluateBtn);
}

int YTCollectionViewController::numberOfItemsInSection(CollectionView&, int) { return int(dateArray.count()); }

CollectionViewCellPtr YTCollectionViewController::cellForItemAtIndexPath(CollectionView& cv, const IndexPath& ip) {
    auto cell = cv.dequeueReusableCell<YTCollectionViewCell>("Cell", ip);
    // The registered factory can yield a plain cell, in which case there are no guide fields to
    // fill.
    if (!cell) return std::make_shared<CollectionViewCell>();
    if (ip.row < 0 || size_t(ip.row) >= dateArray.count()) return cell;
    const Value& guide = dateArray[size_t(ip.row)];
    const std::string icon = guide["icon"].isString() ? guide["icon"].stringValue() : "";
    // Set explicitly, since a reused cell would otherwise go on showing the previous guide's
    // picture.
    if (icon.empty()) cell->nameImgView->setImage(imageNamed("me_pass_img1"));
    else setImageWithURL(cell->nameImgView, icon, imageNamed("me_pass_img1"));
    cell->nameImgView->setContentMode(ContentMode::ScaleAspectFill);
    cell->nameImgView->setBorderColor(Color::white());
    cell->nameImgView->setBorderWidth(1);
    // Half the height makes the 64 point square a circle; the clipping below is what cuts the
    // picture to it.
    cell->nameImgView->setCornerRadius(cell->nameImgView->bounds().height() / 2);
    cell->nameImgView->setClipsToBounds(true);
    cell->nameLab->setText(guide["realName"].stringValue());
    cell->zhiyeLab->setText(guide["major"].stringValue());
    cell->biaoqianBtn->setImage(imageNamed("wo_col_icon"));
    cell->biaoqianBtn->removeTargets(TouchUpInside);
    cell->biaoqianBtn->addTarget(this, &YTCollectionViewController::CollectionCilck, TouchUpInside);
    return cell;
}

void YTCollectionViewController::didSelectItemAtIndexPath(CollectionView&, const IndexPath& ip) {
    if (ip.row < 0 || size_t(ip.row) >= dateArray.count()) return;
    openGuideProfile(*this, dateArray[size_t(ip.row)]);
}

// Finds the item as the list does, by climbing to the cell and asking the grid for its position,
// then sends that guide's uid. A cell no longer in the grid is ignored.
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

// The grid is not changed here; the guide disappears when the reload after a successful answer
// comes in.
void YTCollectionViewController::collectionLoadData(const std::string& guideUid) {
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/collect/add"), "POST",
                                    paramDic(Value::object({{"add", "-1"}, {"guide_id", guideUid}})), self(),
                                    handler(&YTCollectionViewController::collectionSuccessful),
                                    handler(&YTCollectionViewController::collectionFailure), view());
}

void YTCollectionViewController::collectionSuccessful(const Value&) { LoadData(); }

void YTCollectionViewController::collectionFailure(const Value& failure) {
    if (failure["errCode"].stringValue() == "0107") {
        // Signs in again but does not repeat the removal, hence the message asking for another
        // try. After the sign-in the page named by statcStr is reloaded.
        LoginLoadData();
        alertShowWithMsg("操作失败，请重试!");
        return;
    }
    alertShowWithMsg(failure["msg"].description());
}

void YTCollectionViewController::choiceCollectionIndexPathDic(const Value& line) {
    auto page = std::make_shared<YTChoiceDetailViewController>();
    // Handed over before the push, so the page has its record by the time it is shown.
    page->dataDic = line;
    if (navigationController()) navigationController()->pushViewController(page, true);
}

// The message goes through the screen, which stays when the list view is replaced; true tells the
// list not to show it a second time.
bool YTCollectionViewController::choiceCollectionAlert(const std::string& text) {
    alertShowWithMsg(text);
    return true;
}

bool YTCollectionViewController::choiceCollectionFailureStatc(const std::string& statc) {
    // The list's "0" becomes the screen's "1", the mark for rebuilding the list. It is set before
    // the login starts because LoginSuccessful reads it; other values leave the mark alone.
    if (statc == "0") statcStr = "1";
    return LoginLoadData();
}

}  // namespace earlier

#include "account/YTMallEvaluationViewController.h"

#include <algorithm>

#include "account/AccountForms.h"
#include "account/YTMallViewController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Window.h"
#include "shell/NibParts.h"
#include "shell/ViewHelpers.h"

using namespace plat;

const char* const YTMallEvaluationViewController::kHint = "快分享你的旅游体验！\n你的意见对其他伙伴有很大帮助。";

namespace {

constexpr int64_t kSlotButtonTag = myxib::kSlotPhotoButtonTag;
constexpr int64_t kSlotDeleteTag = myxib::kSlotDeleteButtonTag;
constexpr double kStarSide = 20, kStarGap = 2;
constexpr const char* kPhotoSheetTitle = "选择";


ViewPtr line(Rect r) {
    auto v = std::make_shared<View>(r);
    v->setBackgroundColor(Color::rgb(216, 216, 216));
    return v;
}

}  // namespace

YTMallEvaluationViewController::~YTMallEvaluationViewController() {
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this));
}

void YTMallEvaluationViewController::viewDidLoad() {
    photoFlow_ = std::make_shared<PhotoPickFlow>(PhotoPickFlow::Options{
        PhotoPickFlow::Choice::ByTitle,
        [this] {
            const double width = Screen::size().width;
            return Rect{0, 150, width, width * 2 / 3};
        },
        [this](const ImagePtr& image) { cropperDidFinish(image); },
        false});
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double width = root->bounds().width();
    root->addSubview(addNav("评论", kLeftBack, kRightText));
    nav_rightBtn->setTitle("发表");
    nav_rightBtn->setTitleColor(Color::rgb(0, 156, 255));

    scrollView = std::make_shared<ScrollView>(Rect{0, kBarHeight, width, root->bounds().height() - kBarHeight});
    scrollView->bounces = false;
    scrollView->showsVerticalScrollIndicator = false;
    root->addSubview(scrollView);

    // Goods box.
    auto goods = std::make_shared<View>(Rect{0, 15, width, 100});
    goods->setBackgroundColor(Color::white());
    goods->addSubview(line({0, 0, width, 1}));
    goods->addSubview(line({0, 99, width, 1}));
    auto icon = std::make_shared<ImageView>(Rect{15, 10, 80, 80});
    icon->setContentMode(ContentMode::ScaleAspectFill);
    icon->setClipsToBounds(true);
    icon->setBackgroundColor(Color::rgb(239, 239, 239));
    setImageWithURL(icon, dataDic["icon"].stringValue());
    goods->addSubview(icon);
    auto name = std::make_shared<Label>(Rect{icon->frame().maxX() + 10, 10, (width - 120) / 2, 30});
    name->font = Font::system(16);
    name->textColor = Color::rgb(20, 20, 20);
    name->setText(dataDic["name"].stringValue());
    goods->addSubview(name);
    auto content = std::make_shared<Label>(
        Rect{name->frame().minX(), name->frame().maxY() + 5, width - 10 - name->frame().minX(), 40});
    content->font = Font::system(14);
    content->textColor = Color::rgb(150, 150, 150);
    content->numberOfLines = 0;
    content->setText(dataDic["content"].stringValue());
    goods->addSubview(content);
    scrollView->addSubview(goods);

    // Review box.
    auto box = std::make_shared<View>(Rect{0, goods->frame().maxY() + 20, width, 0});
    box->setBackgroundColor(Color::white());
    box->addSubview(line({0, 0, width, 1}));
    auto heading = std::make_shared<Label>(Rect{15, 0, 60, 30});
    heading->font = Font::system(15);
    heading->setText("商品评价");
    box->addSubview(heading);
    const double rowWidth = 5 * kStarSide + 4 * kStarGap;
    starsView = std::make_shared<StarsView>(Size{kStarSide, kStarSide}, kStarGap, 5);
    starsView->setFrame({width - 15 - rowWidth, 5, rowWidth, kStarSide});
    starsView->setSupportDecimal(true);
    setScore(5);
    auto tap = std::make_shared<TapGestureRecognizer>();
    std::weak_ptr<YTMallEvaluationViewController> weak =
        std::static_pointer_cast<YTMallEvaluationViewController>(shared_from_this());
    tap->addTarget([weak](const GestureRecognizerPtr& g) {
        auto me = weak.lock();
        if (me && me->starsView)
            me->starsTapped(g->locationInView(me->starsView).x);
    });
    starsView->addGestureRecognizer(tap);
    box->addSubview(starsView);
    box->addSubview(line({15, 30, width - 15, 1}));

    commTxtView = std::make_shared<TextView>(Rect{15, 35, width - 30, 160});
    commTxtView->font = Font::system(13);
    commTxtView->returnKeyType = ReturnKeyType::Done;
    auto me = weak.lock();
    commTxtView->setDelegate(std::shared_ptr<TextViewDelegate>(me, static_cast<TextViewDelegate*>(me.get())));
    tishiLab = std::make_shared<Label>(Rect{10, 5, commTxtView->frame().width() - 20, 40});
    tishiLab->font = Font::system(13);
    tishiLab->textColor = Color::lightGray();
    tishiLab->numberOfLines = 0;
    tishiLab->setText(kHint);
    tishiLab->setUserInteractionEnabled(false);
    commTxtView->addSubview(tishiLab);
    box->addSubview(commTxtView);

    const double side = (width - 30) / 3;
    const double slotsTop = commTxtView->frame().maxY() + 10;
    for (int i = 0; i < 3; ++i) {
        auto slot = myxib::loadPhotoSlot();
        slot->setFrame({15 + i * side, slotsTop, side, side});
        auto photo = std::dynamic_pointer_cast<Button>(slot->viewWithTag(kSlotButtonTag));
        auto del = std::dynamic_pointer_cast<Button>(slot->viewWithTag(kSlotDeleteTag));
        // Nib views keep their nib frames; fit them to the square.
        if (photo)
            photo->setFrame({0, 0, side, side});
        if (del)
            del->setFrame({side - 24, 0, 24, 24});
        if (photo) {
            photo->setTag(kFirstSlotTag + i);
            photo->setCornerRadius(5);
            photo->setClipsToBounds(true);
            photo->imageView()->setContentMode(ContentMode::ScaleAspectFill);
            photo->setImage(imageNamed("all_main_btn_sctp"), StateNormal);
            photo->addTarget(this, &YTMallEvaluationViewController::photoClick, TouchUpInside);
        }
        if (del) {
            del->setTag(kFirstDeleteTag + i);
            del->setImage(imageNamed("all_main_btn_picdelete"), StateSelected);
            del->addTarget(this, &YTMallEvaluationViewController::deleteClick, TouchUpInside);
        }
        box->addSubview(slot);
    }
    box->setFrame({0, box->frame().minY(), width, slotsTop + side + 10});
    scrollView->addSubview(box);
    scrollView->setContentSize({width, box->frame().maxY() + 40});

    account::observeKeyboard(this);
}

void YTMallEvaluationViewController::touchesEnded(Point) { view()->endEditing(true); }

// ---- stars ----

double YTMallEvaluationViewController::score() const {
    double sum = 0;
    if (starsView)
        for (auto& s : starsView->starViewArr)
            sum += s->percent();
    return sum;
}

void YTMallEvaluationViewController::setScore(double value) {
    if (starsView)
        starsView->setScore(value);
}

void YTMallEvaluationViewController::starsTapped(double x) {
    if (!starsView)
        return;
    const auto& stars = starsView->starViewArr;
    for (size_t i = 0; i < stars.size(); ++i) {
        const Rect f = stars[i]->frame();
        if (x < f.minX() || x > f.maxX())
            continue;
        for (size_t j = 0; j < stars.size(); ++j)
            if (j != i)
                stars[j]->setPercent(j < i ? 1.0 : 0.0);
        stars[i]->setPercent((x - f.minX()) / f.width());
        return;
    }
}

// ---- sending ----

std::optional<std::vector<uint8_t>>& YTMallEvaluationViewController::photoData(int slot) {
    if (slot == 1)
        return photoImgData2;
    if (slot == 2)
        return photoImgData3;
    return photoImgData1;
}

void YTMallEvaluationViewController::PreservationClick(ViewPtr) {
    if (!commTxtView || commTxtView->text().empty()) {
        alertString("请输入你的评价内容");
        return;
    }
    sendPhotosAndReview();
}

void YTMallEvaluationViewController::sendPhotosAndReview() {
    std::vector<std::string> data, keys;
    Value args = paramDic(Value());
    for (int slot = 0; slot < 3; ++slot) {
        const auto& photo = photoData(slot);
        if (!photo)
            continue;
        const std::string n = std::to_string(slot + 1);
        data.emplace_back(photo->begin(), photo->end());
        keys.push_back("file" + n);
        args.set("file" + n, "file" + n);
        args.set("suffix" + n, "jpg");
    }
    if (data.empty()) {
        sendReview({});
        return;
    }
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/fs/upload"), data, keys, args, self(),
                                    handler(&YTMallEvaluationViewController::imgSuccessful),
                                    handler(&YTMallEvaluationViewController::imgFailure), view());
}

void YTMallEvaluationViewController::imgSuccessful(const Value& answer) {
    std::vector<std::string> names;
    for (const char* key : {"file1", "file2", "file3"}) {
        const Value& v = answer["respBody"][key];
        if (v.isNull())
            continue;
        std::string name = v.stringValue();
        if (!name.empty())
            names.push_back(std::move(name));
    }
    sendReview(names);
}

void YTMallEvaluationViewController::sendReview(const std::vector<std::string>& fileNames) {
    auto args = Value::object({{"order_id", dataDic["orderId"]},
                               {"evaluation_msg", commTxtView ? commTxtView->text() : std::string()},
                               {"evaluation_score", plat::format("%.1lf", score())},
                               {"evaluation_img_url", join(fileNames, ",")}});
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/integral/insertEvaluation"), "POST", paramDic(args), self(),
                                    handler(&YTMallEvaluationViewController::Successful),
                                    handler(&YTMallEvaluationViewController::Failure), view());
}

void YTMallEvaluationViewController::Successful(const Value&) {
    alertString("评论成功");
    NotificationCenter::defaultCenter().post(YTMallViewController::kRefreshNotification);
    account::popAfter(*this, 1.5);
}

void YTMallEvaluationViewController::Failure(const Value& failure) {
    account::loginAgainOrAlert(*this, failure);
}

void YTMallEvaluationViewController::imgFailure(const Value& failure) { Failure(failure); }

void YTMallEvaluationViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    sendPhotosAndReview();
}

// ---- photos ----

ButtonPtr YTMallEvaluationViewController::slotButton(int slot) {
    return std::dynamic_pointer_cast<Button>(view()->viewWithTag(kFirstSlotTag + slot));
}

ButtonPtr YTMallEvaluationViewController::deleteButton(int slot) {
    return std::dynamic_pointer_cast<Button>(view()->viewWithTag(kFirstDeleteTag + slot));
}

void YTMallEvaluationViewController::photoClick(const ViewPtr& sender) {
    auto button = std::dynamic_pointer_cast<Button>(sender);
    if (!button || button->isSelected())
        return;
    imgIndex = static_cast<int>(button->tag() - kFirstSlotTag);
    auto me = std::static_pointer_cast<YTMallEvaluationViewController>(shared_from_this());
    auto sheet = std::make_shared<ActionSheet>(kPhotoSheetTitle, std::shared_ptr<ActionSheetDelegate>(me, me.get()),
                                               "取消", "直接拍照", std::vector<std::string>{"从相册中选择"});
    sheet->actionSheetStyle = ActionSheetStyle::BlackOpaque;
    sheet->showInView(view());
}

void YTMallEvaluationViewController::actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) {
    if (sheet.title != kPhotoSheetTitle) {
        YTBaseViewController::actionSheetClickedButtonAtIndex(sheet, index);
        return;
    }
    photoFlow_->sheetAnswered(*this, sheet, index);
}

void YTMallEvaluationViewController::cropperDidFinish(const ImagePtr& cropped) {
    if (!cropped || imgIndex < 0 || imgIndex > 2)
        return;
    auto jpeg = PhotoPickFlow::jpeg(cropped);
    if (!jpeg)
        return;
    if (auto photo = slotButton(imgIndex)) {
        photo->setSelected(true);
        photo->setImage(cropped, StateSelected);
    }
    if (auto del = deleteButton(imgIndex))
        del->setSelected(true);
    photoData(imgIndex) = std::move(*jpeg);
}

void YTMallEvaluationViewController::deleteClick(const ViewPtr& sender) {
    auto del = std::dynamic_pointer_cast<Button>(sender);
    if (!del || !del->isSelected())
        return;
    const int slot = static_cast<int>(del->tag() - kFirstDeleteTag);
    if (slot < 0 || slot > 2)
        return;
    del->setSelected(false);
    if (auto photo = slotButton(slot))
        photo->setSelected(false);
    photoData(slot).reset();
}

// ---- text ----

bool YTMallEvaluationViewController::textViewShouldChangeTextInRange(TextView& tv, Range range,
                                                                     const std::string& replacement) {
    if (replacement == "\n" || range.location >= kTextLimit) {
        tv.resignFirstResponder();
        return false;
    }
    return true;
}

void YTMallEvaluationViewController::textViewDidChange(TextView& tv) {
    if (tishiLab)
        tishiLab->setText(tv.text().empty() ? kHint : "");
}

// ---- keyboard ----

void YTMallEvaluationViewController::keyboardWillChangeFrame(const Notification& n) {
    if (!scrollView || !commTxtView)
        return;
    const double keyboardTop = n.userInfo["frameEnd"]["y"].doubleValue();
    const Rect f = scrollView->frame();
    const double height = std::max(0.0, keyboardTop - f.minY());
    scrollView->setFrame({f.minX(), f.minY(), f.width(), height});
    const Rect textFrame = commTxtView->convertRect(commTxtView->bounds(), scrollView);
    const double hiddenBy = textFrame.maxY() - (scrollView->contentOffset().y + height);
    if (hiddenBy > 0)
        scrollView->setContentOffset({0, scrollView->contentOffset().y + hiddenBy}, true);
}

void YTMallEvaluationViewController::hideKeyboard(const Notification&) {
    if (!scrollView)
        return;
    const Rect f = scrollView->frame();
    scrollView->setFrame({f.minX(), kBarHeight, f.width(), view()->bounds().height() - kBarHeight});
}

#include "orders/YTOrderEvaluationViewController.h"

#include <algorithm>

#include "discover/YTPhotoScrollViewController.h"
#include "net/Envelope.h"
#include "orders/YTOrder15ViewController.h"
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

const char* const YTOrderEvaluationViewController::kHint = "快分享你的旅游体验！\n你的意见对其他伙伴有很大帮助。";

namespace {

constexpr int64_t kSlotButtonTag = myxib::kSlotPhotoButtonTag;
constexpr int64_t kSlotDeleteTag = myxib::kSlotDeleteButtonTag;
constexpr double kStarSide = 20, kStarGap = 2;
constexpr double kHeaderTop = 15, kCardTop = 135, kTextTop = 45, kTextHeight = 160;
constexpr int64_t kPhotoSheetTag = 4800;
constexpr int64_t kJpegLimitKB = 512;


ViewPtr rule(Rect r) {
    auto v = std::make_shared<View>(r);
    v->setBackgroundColor(Color::rgb(216, 216, 216));
    return v;
}

// A grey prefix ("地点：", "时间：") before its black value.
AttributedString captioned(const std::string& prefix, const std::string& value) {
    AttributedString a(prefix + value);
    a.addColor(0, utf16Length(prefix), Color::rgb(130, 130, 130));
    a.addColor(utf16Length(prefix), utf16Length(value), Color::black());
    return a;
}

LabelPtr label(Rect frame, double size, Color color) {
    auto l = std::make_shared<Label>(frame);
    l->font = Font::system(size);
    l->textColor = color;
    return l;
}

}  // namespace

YTOrderEvaluationViewController::~YTOrderEvaluationViewController() {
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this));
}

// ---- layout ----

void YTOrderEvaluationViewController::viewDidLoad() {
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
    scrollView->addSubview(headerCard(width));

    auto card = std::make_shared<View>(Rect{0, kCardTop, width, 0});
    card->setBackgroundColor(Color::white());
    auto heading = label({15, 0, 60, 40}, 15, Color::black());
    heading->setText(isChoice ? "线路评价" : "服务评价");
    card->addSubview(heading);
    card->addSubview(rule({0, 40, width, 1}));

    const double rowWidth = 5 * kStarSide + 4 * kStarGap;
    starsView = std::make_shared<StarsView>(Size{kStarSide, kStarSide}, kStarGap, 5);
    starsView->setFrame({width - 15 - rowWidth, 10, rowWidth, kStarSide});
    starsView->setSelectable(true);
    starsView->setSupportDecimal(true);
    starsView->setScore(5);
    auto tap = std::make_shared<TapGestureRecognizer>();
    std::weak_ptr<YTOrderEvaluationViewController> weak =
        std::static_pointer_cast<YTOrderEvaluationViewController>(shared_from_this());
    tap->addTarget([weak](const GestureRecognizerPtr& g) {
        auto me = weak.lock();
        if (me && me->starsView) me->starsTapped(g->locationInView(me->starsView).x);
    });
    starsView->addGestureRecognizer(tap);
    card->addSubview(starsView);

    commTxtView = std::make_shared<TextView>(Rect{15, kTextTop, width - 30, kTextHeight});
    commTxtView->font = Font::system(13);
    commTxtView->returnKeyType = ReturnKeyType::Done;
    commTxtView->setDelegate(sharedAs<TextViewDelegate>(this));
    tishiLab = std::make_shared<Label>(Rect{5, 8, commTxtView->frame().width() - 10, 40});
    tishiLab->font = Font::system(13);
    tishiLab->textColor = Color::lightGray();
    tishiLab->numberOfLines = 0;
    tishiLab->setText(kHint);
    tishiLab->setUserInteractionEnabled(false);
    commTxtView->addSubview(tishiLab);
    card->addSubview(commTxtView);

    const double side = (width - 30) / 3;
    const double slotsTop = kTextTop + kTextHeight + 10;
    for (int i = 0; i < 3; ++i) {
        auto slot = myxib::loadPhotoSlot();
        slot->setBackgroundColor(Color::clear());
        slot->setFrame({15 + i * side, slotsTop, side, side});
        auto photo = std::dynamic_pointer_cast<Button>(slot->viewWithTag(kSlotButtonTag));
        auto del = std::dynamic_pointer_cast<Button>(slot->viewWithTag(kSlotDeleteTag));
        // Nib views keep their nib frames; fit them to the square, a small
        // gap around each photo.
        if (photo) {
            photo->setFrame({4, 4, side - 8, side - 8});
            photo->setTag(kFirstSlotTag + i);
            photo->setCornerRadius(5);
            photo->setClipsToBounds(true);
            photo->imageView()->setContentMode(ContentMode::ScaleAspectFill);
            photo->setImage(imageNamed("all_main_btn_sctp"), StateNormal);
            photo->addTarget(this, &YTOrderEvaluationViewController::photoClick, TouchUpInside);
        }
        if (del) {
            del->setFrame({side - 24, 0, 24, 24});
            del->setTag(kFirstDeleteTag + i);
            del->setImage(nullptr, StateNormal);
            del->setImage(imageNamed("all_main_btn_picdelete"), StateSelected);
            del->addTarget(this, &YTOrderEvaluationViewController::deleteClick, TouchUpInside);
            slot->bringSubviewToFront(del);
        }
        card->addSubview(slot);
    }
    card->setFrame({0, kCardTop, width, slotsTop + side + 10});
    scrollView->addSubview(card);
    scrollView->setContentSize({width, card->frame().maxY() + 40});

    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(shared_from_this(), kKeyboardWillChangeFrameNotification, [weak](const Notification& n) {
        if (auto me = weak.lock()) me->keyboardWillChangeFrame(n);
    });
    center.addObserver(shared_from_this(), kKeyboardWillHideNotification, [weak](const Notification& n) {
        if (auto me = weak.lock()) me->hideKeyboard(n);
    });
}

ViewPtr YTOrderEvaluationViewController::headerCard(double width) {
    auto header = std::make_shared<View>(Rect{0, kHeaderTop, width, 100});
    header->setBackgroundColor(Color::white());
    header->addSubview(rule({0, 0, width, 1}));
    header->addSubview(rule({0, 99, width, 1}));
    auto icon = std::make_shared<ImageView>(Rect{15, 10, 80, 80});
    icon->setContentMode(ContentMode::ScaleAspectFill);
    icon->setClipsToBounds(true);
    icon->setBackgroundColor(Color::rgb(239, 239, 239));
    setImageWithURL(icon, guideDic["icon"].stringValue());
    header->addSubview(icon);

    const double left = icon->frame().maxX() + 10;
    const double inner = width - 10 - left;
    const std::string place = guideDic["country"].stringValue() + " " + guideDic["area_name"].stringValue();
    if (isChoice) {
        auto name = label({left, 10, inner, 30}, 18, Color::rgb(20, 20, 20));
        name->setText(guideDic["name"].stringValue());
        header->addSubview(name);
        auto where = label({left, 50, inner / 2, 30}, 14, Color::black());
        where->setAttributedText(captioned("地点：", place));
        header->addSubview(where);
        auto days = label({left + inner / 2, 50, inner / 2, 30}, 14, Color::black());
        days->setAttributedText(captioned("时间：", guideDic["day"].stringValue()));
        header->addSubview(days);
    } else {
        auto name = label({left, 10, inner / 2, 30}, 16, Color::rgb(20, 20, 20));
        name->setText(guideDic["realName"].stringValue());
        header->addSubview(name);
        auto where = label({left + inner / 2, 10, inner / 2, 30}, 14, Color::black());
        where->textAlignment = TextAlignment::Right;
        where->setAttributedText(captioned("地点：", place));
        header->addSubview(where);
        auto about = label({left, 45, inner, 40}, 14, Color::rgb(150, 150, 150));
        about->numberOfLines = 0;
        about->setText(guideDic["present_content"].stringValue());
        header->addSubview(about);
    }
    return header;
}

void YTOrderEvaluationViewController::viewWillDisappear(bool animated) {
    YTBaseViewController::viewWillDisappear(animated);
    // The keyboard goes with the form rather than staying over the list.
    view()->endEditing(true);
}

void YTOrderEvaluationViewController::touchesEnded(Point) { view()->endEditing(true); }

// ---- stars ----

double YTOrderEvaluationViewController::score() const { return starsView ? starsView->score() : 0; }

void YTOrderEvaluationViewController::starsTapped(double x) {
    if (!starsView) return;
    const auto& stars = starsView->starViewArr;
    for (size_t i = 0; i < stars.size(); ++i) {
        const Rect f = stars[i]->frame();
        if (x < f.minX() || x > f.maxX() || f.width() <= 0) continue;
        starsView->setScore(double(i) + (x - f.minX()) / f.width());
        return;
    }
    // Between two stars: the score stays.
}

// ---- sending ----

std::optional<std::vector<uint8_t>>& YTOrderEvaluationViewController::photoData(int slot) {
    if (slot == 1) return photoImgData2;
    if (slot == 2) return photoImgData3;
    return photoImgData1;
}

void YTOrderEvaluationViewController::PreservationClick(ViewPtr) {
    // One rating per order: nothing while one is on its way or once stored.
    if (sending_ || sent_) return;
    if (!commTxtView || commTxtView->text().empty()) {
        alertShowWithMsg("请输入你的评价内容");
        return;
    }
    sending_ = true;
    sendPhotosAndRating();
}

void YTOrderEvaluationViewController::sendPhotosAndRating() {
    std::vector<std::string> data;
    uploadSlots_.clear();
    for (int slot = 0; slot < 3; ++slot) {
        const auto& photo = photoData(slot);
        if (!photo) continue;
        data.emplace_back(photo->begin(), photo->end());
        uploadSlots_.push_back(size_t(slot + 1));
    }
    if (data.empty()) {
        sendRating({});
        return;
    }
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/fs/upload"), data, net::uploadPartNamesForSlots(uploadSlots_),
                                    net::uploadFormForSlots(uploadSlots_), self(),
                                    handler(&YTOrderEvaluationViewController::imgSuccessful),
                                    handler(&YTOrderEvaluationViewController::imgFailure), view());
}

void YTOrderEvaluationViewController::imgSuccessful(const Value& answer) {
    // Every photo sent needs its stored name; a rating with a photo silently
    // missing would be stored for good.
    auto names = net::uploadedNamesForSlots(answer, uploadSlots_);
    if (!names) {
        sending_ = false;
        alertShowWithMsg(net::kMsgNotJson);
        return;
    }
    sendRating(*names);
}

void YTOrderEvaluationViewController::imgFailure(const Value& failure) { sendingFailed(failure); }

void YTOrderEvaluationViewController::sendRating(const std::vector<std::string>& fileNames) {
    auto args = Value::object({{"com_type", isChoice ? "2" : "1"},
                               {"com_ow", guideDic["uid"].stringValue()},
                               {"com_type_id", guideDic["id"].stringValue()},
                               {"com_content", commTxtView ? commTxtView->text() : std::string()},
                               {"com_level", plat::format("%.1lf", score())},
                               {"com_imgs", join(fileNames, ",")}});
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/comment/add"), "POST", paramDic(args), self(),
                                    handler(&YTOrderEvaluationViewController::Successful),
                                    handler(&YTOrderEvaluationViewController::Failure), view());
}

void YTOrderEvaluationViewController::Successful(const Value&) {
    sending_ = false;
    sent_ = true;
    alertShowWithMsg("评论成功");
    NotificationCenter::defaultCenter().post("daojishi", Value::object({{"Status", "2"}}));
    returnToOrderListLater();
}

void YTOrderEvaluationViewController::Failure(const Value& failure) { sendingFailed(failure); }

void YTOrderEvaluationViewController::sendingFailed(const Value& failure) {
    if (loginAgainIfLapsed(failure)) return;
    sending_ = false;
    alertShowWithMsg(plat::format("%@", failure["msg"]));
}

void YTOrderEvaluationViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    // The whole sending again, photos included.
    if (sending_ && !sent_) sendPhotosAndRating();
}

void YTOrderEvaluationViewController::LoginFailure(const Value& failure) {
    YTBaseViewController::LoginFailure(failure);
    sending_ = false;
}

void YTOrderEvaluationViewController::returnToOrderListLater() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    RunLoop::main().after(kPopDelay, [weak] {
        // Only a rating screen still alive and in front goes back: one the
        // person has left meanwhile takes nobody else's stack with it.
        auto me = weak.lock();
        if (!me) return;
        auto nav = me->navigationController();
        if (!nav || nav->topViewController() != me) return;
        for (const auto& vc : nav->viewControllers())
            if (std::dynamic_pointer_cast<YTOrder15ViewController>(vc)) {
                nav->popToViewController(vc, true);
                return;
            }
    });
}

// ---- photos ----

ButtonPtr YTOrderEvaluationViewController::slotButton(int slot) {
    return std::dynamic_pointer_cast<Button>(view()->viewWithTag(kFirstSlotTag + slot));
}

ButtonPtr YTOrderEvaluationViewController::deleteButton(int slot) {
    return std::dynamic_pointer_cast<Button>(view()->viewWithTag(kFirstDeleteTag + slot));
}

void YTOrderEvaluationViewController::photoClick(const ViewPtr& sender) {
    auto button = std::dynamic_pointer_cast<Button>(sender);
    if (!button) return;
    const int slot = int(button->tag() - kFirstSlotTag);
    if (slot < 0 || slot > 2) return;
    if (button->isSelected()) {
        // The picked pictures in slot order, from the first.
        auto viewer = std::make_shared<YTPhotoScrollViewController>();
        for (const auto& image : imageDic)
            if (image) viewer->imgImages.push_back(image);
        viewer->isImage = true;
        viewer->imgIndex = 0;
        viewer->modalPresentationStyle = ModalPresentationStyle::OverCurrentContext;
        presentViewController(viewer, true);
        return;
    }
    imgIndex = slot;
    auto sheet = std::make_shared<ActionSheet>("选择", sharedAs<ActionSheetDelegate>(this), std::string("取消"),
                                               std::string("直接拍照"), std::vector<std::string>{"从相册中选择"});
    sheet->setTag(kPhotoSheetTag);
    sheet->showInView(view());
}

void YTOrderEvaluationViewController::actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) {
    if (sheet.tag() != kPhotoSheetTag) return YTBaseViewController::actionSheetClickedButtonAtIndex(sheet, index);
    const std::string title = sheet.buttonTitleAtIndex(index);
    if (title == "直接拍照") {
        if (ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera))
            presentPicker(ImagePickerSourceType::Camera);
    } else if (title == "从相册中选择") {
        presentPicker(ImagePickerSourceType::PhotoLibrary);
    }
}

void YTOrderEvaluationViewController::presentPicker(ImagePickerSourceType source) {
    auto picker = std::make_shared<ImagePickerController>();
    picker->sourceType = source;
    picker->allowsEditing = false;
    picker->setDelegate(sharedAs<ImagePickerControllerDelegate>(this));
    presentViewController(picker, true);
}

void YTOrderEvaluationViewController::imagePickerDidFinishPicking(ImagePickerController& picker,
                                                                  const PickedMedia& media) {
    picker.dismissViewControllerAnimated(false);
    fillSlot(imgIndex, ImageHelpers::fixOrientation(media.originalImage));
}

void YTOrderEvaluationViewController::imagePickerDidCancel(ImagePickerController& picker) {
    picker.dismissViewControllerAnimated(true);
}

void YTOrderEvaluationViewController::fillSlot(int slot, const ImagePtr& image) {
    if (!image || slot < 0 || slot > 2) return;
    auto jpeg = encodeJpeg(*image, compressImage(image, kJpegLimitKB));
    if (!jpeg) return;
    if (auto photo = slotButton(slot)) {
        photo->setSelected(true);
        photo->setImage(image, StateSelected);
    }
    if (auto del = deleteButton(slot)) del->setSelected(true);
    imageDic[size_t(slot)] = image;
    photoData(slot) = std::move(*jpeg);
}

void YTOrderEvaluationViewController::deleteClick(const ViewPtr& sender) {
    auto del = std::dynamic_pointer_cast<Button>(sender);
    if (!del || !del->isSelected()) return;
    const int slot = int(del->tag() - kFirstDeleteTag);
    if (slot < 0 || slot > 2) return;
    del->setSelected(false);
    if (auto photo = slotButton(slot)) photo->setSelected(false);
    imageDic[size_t(slot)].reset();
    photoData(slot).reset();
}

// ---- text ----

bool YTOrderEvaluationViewController::textViewShouldChangeTextInRange(TextView& tv, Range range,
                                                                      const std::string& replacement) {
    if (replacement == "\n" || range.location >= kTextLimit) {
        tv.resignFirstResponder();
        return false;
    }
    return true;
}

void YTOrderEvaluationViewController::textViewDidChange(TextView& tv) {
    // A paste may run past the limit; the cut never splits a surrogate pair.
    if (tv.textLength() > kTextLimit) tv.setText(truncateUtf16(tv.text(), kTextLimit));
    if (tishiLab) tishiLab->setHidden(!tv.text().empty());
}

// ---- keyboard ----

void YTOrderEvaluationViewController::keyboardWillChangeFrame(const Notification& n) {
    if (!scrollView) return;
    // The part of the screen the keyboard covers (none once it has gone down).
    const double screenHeight = view()->bounds().height();
    const double keyboardTop = n.userInfo["frameEnd"]["y"].doubleValue();
    const double keyboardHeight = std::clamp(screenHeight - keyboardTop, 0.0, screenHeight);
    const double visible = std::max(0.0, screenHeight - kBarHeight - keyboardHeight);
    const Rect f = scrollView->frame();
    scrollView->setFrame({f.minX(), kBarHeight, f.width(), visible});
    const double textBottom = kCardTop + kTextTop + kTextHeight;
    if (textBottom > visible) scrollView->setContentOffset({0, textBottom - visible}, true);
}

void YTOrderEvaluationViewController::hideKeyboard(const Notification&) {
    if (!scrollView) return;
    const Rect f = scrollView->frame();
    const double height = view()->bounds().height() - kBarHeight;
    scrollView->setFrame({f.minX(), kBarHeight, f.width(), height});
    // The page lifted for the keyboard would otherwise stay scrolled past its end.
    const double most = std::max(0.0, scrollView->contentSize().height - height);
    if (scrollView->contentOffset().y > most) scrollView->setContentOffset({0, most}, true);
}

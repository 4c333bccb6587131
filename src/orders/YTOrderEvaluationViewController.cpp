#include "orders/YTOrderEvaluationViewController.h"

#include "discover/YTPhotoScrollViewController.h"
#include "net/Envelope.h"
#include "orders/YTOrder15ViewController.h"
#include "platform/foundation/Text.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Alert.h"
#include "screenkit/ViewHelpers.h"

using namespace plat;

namespace {

constexpr double kHeaderTop = 15, kCardTop = 135, kTextTop = 45, kTextHeight = 160;
constexpr int kJpegLimitKB = 512;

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

// ---- layout ----

void YTOrderEvaluationViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    addPage();
    const double width = view()->bounds().width();
    scrollView->addSubview(headerCard(width));

    auto card = std::make_shared<View>(Rect{0, kCardTop, width, 0});
    card->setBackgroundColor(Color::white());
    auto heading = label({15, 0, 60, 40}, 15, Color::black());
    heading->setText(isChoice ? "线路评价" : "服务评价");
    card->addSubview(heading);
    card->addSubview(rule({0, 40, width, 1}));
    addStars(*card, width - 15, 10);
    addTextView(*card, {15, kTextTop, width - 30, kTextHeight}, {5, 8, width - 30 - 10, 40});
    // A small gap around each photo.
    addCard(card, addPhotoSlots(*card, kTextTop + kTextHeight + 10, 4));

    followKeyboard();
}

ViewPtr YTOrderEvaluationViewController::headerCard(double width) {
    auto header = targetBox(kHeaderTop, width, guideDic["icon"].stringValue());
    const double left = kTargetTextLeft;
    const double inner = width - 10 - left;
    const std::string place = guideDic["country"].stringValue() + " " + guideDic["area_name"].stringValue();
    if (isChoice) {
        auto name = label({left, 10, inner, 30}, 18, Color::rgb(20, 20, 20));
        name->setText(guideDic["name"].stringValue());
        header->addSubview(name);
        // A gap between the halves: a long place ends in "…" rather than
        // running straight into "时间：".
        auto where = label({left, 50, inner / 2 - 10, 30}, 14, Color::black());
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

void YTOrderEvaluationViewController::viewWillAppear(bool animated) {
    YTBaseViewController::viewWillAppear(animated);
    // A swipe back let go short: the text is edited on where it was.
    if (appearsWithoutHavingLeft() && editedRange_ && commTxtView && commTxtView->becomeFirstResponder())
        commTxtView->setSelectedRange(*editedRange_);
    editedRange_.reset();
}

void YTOrderEvaluationViewController::viewWillDisappear(bool animated) {
    YTBaseViewController::viewWillDisappear(animated);
    editedRange_.reset();
    if (commTxtView && commTxtView->isFirstResponder()) editedRange_ = commTxtView->selectedRange();
    // The keyboard goes with the form rather than staying over the list.
    view()->endEditing(true);
}

// ---- sending ----

void YTOrderEvaluationViewController::PreservationClick(ViewPtr) {
    // One rating per order: nothing while one is on its way or once stored.
    if (sending_ || sent_) return;
    if (refusedWithoutText()) return;
    sending_ = true;
    sendPhotosAndRating();
}

void YTOrderEvaluationViewController::sendPhotosAndRating() {
    if (!uploadPhotos(handler(&YTOrderEvaluationViewController::imgSuccessful),
                      handler(&YTOrderEvaluationViewController::imgFailure)))
        sendRating({});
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
    leaveAfter(kPopDelay, [](NavigationController& nav) {
        for (const auto& vc : nav.viewControllers())
            if (std::dynamic_pointer_cast<YTOrder15ViewController>(vc)) {
                nav.popToViewController(vc, true);
                return;
            }
    });
}

// ---- photos ----

void YTOrderEvaluationViewController::filledSlotTapped(int) {
    // The picked pictures in slot order, from the first.
    auto viewer = std::make_shared<YTPhotoScrollViewController>();
    for (const auto& image : imageDic)
        if (image) viewer->imgImages.push_back(image);
    viewer->isImage = true;
    viewer->imgIndex = 0;
    viewer->modalPresentationStyle = ModalPresentationStyle::OverCurrentContext;
    presentViewController(viewer, true);
}

void YTOrderEvaluationViewController::sourceChosen(ActionSheet& sheet, int index) {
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
    fillSlot(imgIndex, ImageHelpers::fixOrientation(media.originalImage), kJpegLimitKB);
}

void YTOrderEvaluationViewController::imagePickerDidCancel(ImagePickerController& picker) {
    picker.dismissViewControllerAnimated(true);
}

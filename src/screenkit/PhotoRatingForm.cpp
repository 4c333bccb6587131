/*
 * Builds the shared parts of a rating page and keeps their state in step. A form calls addPage
 * first, then fills a card and hands it to addCard, which needs the scroll view addPage made. A
 * photo slot's state lives in three places, the buttons' selected flags, imageDic and the JPEG
 * data, which fillSlot sets and deleteClick clears together; uploadPhotos reads the JPEG data
 * alone. Text changes drive the hint, and keyboard notifications resize the page.
 */
#include "screenkit/PhotoRatingForm.h"

#include <algorithm>

#include "net/Envelope.h"
#include "platform/foundation/Text.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "screenkit/NibParts.h"

using namespace plat;

const char* const PhotoRatingForm::kHint = "快分享你的旅游体验！\n你的意见对其他伙伴有很大帮助。";

namespace {

constexpr double kStarSide = 20, kStarGap = 2;
constexpr int64_t kPhotoSheetTag = 4800;

}  // namespace

PhotoRatingForm::~PhotoRatingForm() {
    // shared_from_this() no longer works in a destructor, so a raw pointer is passed; the cast
    // settles which base's address it is, as the form has several.
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this));
}

void PhotoRatingForm::touchesEnded(Point) { view()->endEditing(true); }

// ---- layout ----

ViewPtr PhotoRatingForm::rule(Rect frame) {
    auto v = std::make_shared<View>(frame);
    v->setBackgroundColor(Color::rgb(216, 216, 216));
    return v;
}

void PhotoRatingForm::addPage() {
    auto root = view();
    const double width = root->bounds().width();
    root->addSubview(addNav("评论", kLeftBack, kRightText));
    nav_rightBtn->setTitle("发表");
    nav_rightBtn->setTitleColor(Color::rgb(0, 156, 255));

    scrollView = std::make_shared<ScrollView>(Rect{0, kBarHeight, width, root->bounds().height() - kBarHeight});
    scrollView->bounces = false;
    scrollView->showsVerticalScrollIndicator = false;
    root->addSubview(scrollView);
}

ViewPtr PhotoRatingForm::targetBox(double top, double width, const std::string& iconURL) {
    auto box = std::make_shared<View>(Rect{0, top, width, 100});
    box->setBackgroundColor(Color::white());
    box->addSubview(rule({0, 0, width, 1}));
    box->addSubview(rule({0, 99, width, 1}));
    auto icon = std::make_shared<ImageView>(Rect{15, 10, 80, 80});
    icon->setContentMode(ContentMode::ScaleAspectFill);
    icon->setClipsToBounds(true);
    icon->setBackgroundColor(Color::rgb(239, 239, 239));
    // Grey until the picture comes; a failed one is fetched again the next time it is asked for.
    setImageWithURL(icon, iconURL);
    box->addSubview(icon);
    return box;
}

void PhotoRatingForm::addStars(View& card, double right, double top) {
    starsView = std::make_shared<StarsView>(Size{kStarSide, kStarSide}, kStarGap, 5);
    // Five stars and the four gaps between them: 5 * 20 + 4 * 2 = 108, so a row ending at 300
    // starts at 192.
    const double rowWidth = 5 * kStarSide + 4 * kStarGap;
    starsView->setFrame({right - rowWidth, top, rowWidth, kStarSide});
    starsView->setSelectable(true);
    starsView->setSupportDecimal(true);
    // Must come after starsView is made, since setScore does nothing without it.
    setScore(5);
    auto tap = std::make_shared<TapGestureRecognizer>();
    // The form owns the stars view and that holds the recognizer, so a strong capture would keep
    // the form alive in a cycle. The form must already be owned by a shared_ptr here, which rules
    // out a call from a constructor.
    std::weak_ptr<PhotoRatingForm> weak = std::static_pointer_cast<PhotoRatingForm>(shared_from_this());
    tap->addTarget([weak](const GestureRecognizerPtr& g) {
        auto me = weak.lock();
        if (me && me->starsView) me->starsTapped(g->locationInView(me->starsView).x);
    });
    starsView->addGestureRecognizer(tap);
    card.addSubview(starsView);
}

void PhotoRatingForm::addTextView(View& card, Rect frame, Rect hintFrame) {
    commTxtView = std::make_shared<TextView>(frame);
    commTxtView->font = Font::system(13);
    commTxtView->returnKeyType = ReturnKeyType::Done;
    commTxtView->setDelegate(sharedAs<TextViewDelegate>(this));
    tishiLab = std::make_shared<Label>(hintFrame);
    tishiLab->font = Font::system(13);
    tishiLab->textColor = Color::lightGray();
    tishiLab->numberOfLines = 0;
    tishiLab->setText(kHint);
    // The hint lies over the text view, so it lets touches through to it.
    tishiLab->setUserInteractionEnabled(false);
    commTxtView->addSubview(tishiLab);
    card.addSubview(commTxtView);
}

double PhotoRatingForm::addPhotoSlots(View& card, double top, double inset) {
    // Leaves 15 at either edge and no gap between slots: a card 375 wide gives squares of 115
    // starting at 15, 130 and 245, the last ending at 360.
    const double side = (card.bounds().width() - 30) / 3;
    for (int i = 0; i < 3; ++i) {
        auto slot = myxib::loadPhotoSlot();
        slot->setBackgroundColor(Color::clear());
        slot->setFrame({15 + i * side, top, side, side});
        auto photo = std::dynamic_pointer_cast<Button>(slot->viewWithTag(myxib::kSlotPhotoButtonTag));
        auto del = std::dynamic_pointer_cast<Button>(slot->viewWithTag(myxib::kSlotDeleteButtonTag));
        // Nib views keep their nib frames; fit them to the square.
        if (photo) {
            photo->setFrame({inset, inset, side - 2 * inset, side - 2 * inset});
            // All three slots come from the nib with the same tags. Renumbering to 300 + i lets
            // slotButton find one from the root view, and lets photoClick get the slot back from
            // the sender.
            photo->setTag(kFirstSlotTag + i);
            photo->setCornerRadius(5);
            photo->setClipsToBounds(true);
            photo->imageView()->setContentMode(ContentMode::ScaleAspectFill);
            photo->setImage(imageNamed("all_main_btn_sctp"), StateNormal);
            photo->addTarget(this, &PhotoRatingForm::photoClick, TouchUpInside);
        }
        if (del) {
            del->setFrame({side - 24, 0, 24, 24});
            del->setTag(kFirstDeleteTag + i);
            // With no picture for the normal state, the delete mark shows only while the button is
            // selected, that is, while the slot is filled.
            del->setImage(nullptr, StateNormal);
            del->setImage(imageNamed("all_main_btn_picdelete"), StateSelected);
            del->addTarget(this, &PhotoRatingForm::deleteClick, TouchUpInside);
            slot->bringSubviewToFront(del);
        }
        card.addSubview(slot);
    }
    return top + side;
}

void PhotoRatingForm::addCard(const ViewPtr& card, double bottom) {
    const Rect f = card->frame();
    // `bottom` is in the card's own coordinates, so it sets the height whatever the card's top is:
    // a card at 110 with bottom 300 becomes 310 high, ends at 420 and makes the page 460 long.
    card->setFrame({f.minX(), f.minY(), f.width(), bottom + 10});
    scrollView->addSubview(card);
    scrollView->setContentSize({f.width(), card->frame().maxY() + 40});
}

void PhotoRatingForm::followKeyboard() {
    std::weak_ptr<PhotoRatingForm> weak = std::static_pointer_cast<PhotoRatingForm>(shared_from_this());
    auto& center = NotificationCenter::defaultCenter();
    // The weak capture keeps the handler from holding the form, so the destructor, which removes
    // the observer, can still run.
    center.addObserver(shared_from_this(), kKeyboardWillChangeFrameNotification, [weak](const Notification& n) {
        if (auto me = weak.lock()) me->keyboardWillChangeFrame(n);
    });
    center.addObserver(shared_from_this(), kKeyboardWillHideNotification, [weak](const Notification& n) {
        if (auto me = weak.lock()) me->hideKeyboard(n);
    });
}

// ---- stars ----

double PhotoRatingForm::score() const { return starsView ? starsView->score() : 0; }

void PhotoRatingForm::setScore(double value) {
    if (starsView) starsView->setScore(value);
}

void PhotoRatingForm::starsTapped(double x) {
    if (!starsView) return;
    const auto& stars = starsView->starViewArr;
    for (size_t i = 0; i < stars.size(); ++i) {
        const Rect f = stars[i]->frame();
        // The width test comes before the division below, so a star not yet laid out is skipped.
        if (x < f.minX() || x > f.maxX() || f.width() <= 0) continue;
        // The whole stars to the left plus the part of this one up to the tap: if the third star
        // spans 44 to 64, a tap at 54 gives 2 + 10 / 20 = 2.5.
        starsView->setScore(double(i) + (x - f.minX()) / f.width());
        return;
    }
    // Between two stars: the score stays.
}

// ---- photos ----

std::optional<std::vector<uint8_t>>& PhotoRatingForm::photoData(int slot) {
    if (slot == 1) return photoImgData2;
    if (slot == 2) return photoImgData3;
    // Any number other than 1 or 2 lands on the first slot's data, so callers check the range
    // first.
    return photoImgData1;
}

ButtonPtr PhotoRatingForm::slotButton(int slot) {
    // Null when the page has no button with that tag, for example before addPhotoSlots; callers
    // test for it.
    return std::dynamic_pointer_cast<Button>(view()->viewWithTag(kFirstSlotTag + slot));
}

ButtonPtr PhotoRatingForm::deleteButton(int slot) {
    return std::dynamic_pointer_cast<Button>(view()->viewWithTag(kFirstDeleteTag + slot));
}

void PhotoRatingForm::photoClick(const ViewPtr& sender) {
    auto button = std::dynamic_pointer_cast<Button>(sender);
    if (!button) return;
    const int slot = int(button->tag() - kFirstSlotTag);
    if (slot < 0 || slot > 2) return;
    // Selected means filled: fillSlot sets the flag and deleteClick clears it.
    if (button->isSelected()) {
        filledSlotTapped(slot);
        return;
    }
    // The sheet answers later and doesn't carry the slot, so it is noted before the sheet opens.
    imgIndex = slot;
    auto sheet = std::make_shared<ActionSheet>("选择", sharedAs<ActionSheetDelegate>(this), std::string("取消"),
                                               std::string("直接拍照"), std::vector<std::string>{"从相册中选择"});
    sheet->setTag(kPhotoSheetTag);
    sheet->actionSheetStyle = ActionSheetStyle::BlackOpaque;
    sheet->showInView(view());
}

void PhotoRatingForm::filledSlotTapped(int) {}

void PhotoRatingForm::actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) {
    // Sheets with another tag belong to the base class and are passed on to it.
    if (sheet.tag() != kPhotoSheetTag) return YTBaseViewController::actionSheetClickedButtonAtIndex(sheet, index);
    sourceChosen(sheet, index);
}

bool PhotoRatingForm::fillSlot(int slot, const ImagePtr& image, int jpegLimitKB) {
    if (!image || slot < 0 || slot > 2) return false;
    // Encoding comes before any change, so a picture that fails leaves the slot's buttons,
    // imageDic and JPEG data as they were.
    auto jpeg = encodeJpeg(*image, compressImage(image, jpegLimitKB));
    if (!jpeg) return false;
    if (auto photo = slotButton(slot)) {
        photo->setSelected(true);
        photo->setImage(image, StateSelected);
    }
    if (auto del = deleteButton(slot)) del->setSelected(true);
    imageDic[size_t(slot)] = image;
    photoData(slot) = std::move(*jpeg);
    return true;
}

void PhotoRatingForm::deleteClick(const ViewPtr& sender) {
    auto del = std::dynamic_pointer_cast<Button>(sender);
    // An unselected delete button is invisible but still takes taps; those are ignored.
    if (!del || !del->isSelected()) return;
    const int slot = int(del->tag() - kFirstDeleteTag);
    if (slot < 0 || slot > 2) return;
    del->setSelected(false);
    // Deselecting brings back the normal-state picture set in addPhotoSlots.
    if (auto photo = slotButton(slot)) photo->setSelected(false);
    imageDic[size_t(slot)].reset();
    photoData(slot).reset();
}

bool PhotoRatingForm::refusedWithoutText() {
    // A missing text view counts as empty text.
    if (commTxtView && !commTxtView->text().empty()) return false;
    alertString("请输入你的评价内容");
    return true;
}

bool PhotoRatingForm::uploadPhotos(net::Handler ok, net::Handler fail) {
    std::vector<std::string> data;
    // Cleared before the early return too, so after a false result it names no slots from an
    // earlier upload.
    uploadSlots_.clear();
    for (int slot = 0; slot < 3; ++slot) {
        const auto& photo = photoData(slot);
        if (!photo) continue;
        data.emplace_back(photo->begin(), photo->end());
        // Stays in step with data, entry for entry: with the first and third slots filled, data
        // has two entries and uploadSlots_ is {1, 3}.
        uploadSlots_.push_back(size_t(slot + 1));
    }
    if (data.empty()) return false;
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/fs/upload"), data, net::uploadPartNamesForSlots(uploadSlots_),
                                    net::uploadFormForSlots(uploadSlots_), self(), std::move(ok), std::move(fail),
                                    view());
    return true;
}

// ---- text ----

bool PhotoRatingForm::textViewShouldChangeTextInRange(TextView& tv, Range range, const std::string& replacement) {
    // Only a replacement that is exactly a line break counts as the return key; a paste containing
    // one passes. The limit is tested on where the edit starts, so at 500 units typing at the end
    // is refused, while deleting the last one starts at 499 and passes.
    if (replacement == "\n" || range.location >= kTextLimit) {
        tv.resignFirstResponder();
        return false;
    }
    return true;
}

void PhotoRatingForm::textViewDidChange(TextView& tv) {
    // A paste may run past the limit; the cut never splits a surrogate pair.
    if (tv.textLength() > kTextLimit) tv.setText(truncateUtf16(tv.text(), kTextLimit));
    // Hidden and emptied both, so no reader of the screen still finds it.
    const bool empty = tv.text().empty();
    if (tishiLab) {
        tishiLab->setHidden(!empty);
        tishiLab->setText(empty ? kHint : "");
    }
}

// ---- keyboard ----

void PhotoRatingForm::keyboardWillChangeFrame(const Notification& n) {
    if (!scrollView || !commTxtView) return;
    // The page ends where the keyboard starts (at the screen's foot once it
    // has gone down).
    const double screenHeight = view()->bounds().height();
    // In a view 800 high, a keyboard whose frame starts at 500 gives 500, and one moved down to
    // 900 gives 800.
    const double keyboardTop = std::min(n.userInfo["frameEnd"]["y"].doubleValue(), screenHeight);
    const double height = std::max(0.0, keyboardTop - kBarHeight);
    const Rect f = scrollView->frame();
    scrollView->setFrame({f.minX(), kBarHeight, f.width(), height});
    // The text view's foot comes up above the keyboard.
    const Rect textFrame = commTxtView->convertRect(commTxtView->bounds(), scrollView);
    // The converted frame is in content coordinates, so the visible foot is the offset plus the
    // height. With the text ending at 520, offset 100 and height 380, the page shows down to 480;
    // 40 is hidden and the offset becomes 140.
    const double hiddenBy = textFrame.maxY() - (scrollView->contentOffset().y + height);
    if (hiddenBy > 0) scrollView->setContentOffset({0, scrollView->contentOffset().y + hiddenBy}, true);
}

void PhotoRatingForm::hideKeyboard(const Notification&) {
    if (!scrollView) return;
    const Rect f = scrollView->frame();
    const double height = view()->bounds().height() - kBarHeight;
    scrollView->setFrame({f.minX(), kBarHeight, f.width(), height});
    // The page lifted for the keyboard would otherwise stay scrolled past its end.
    const double most = std::max(0.0, scrollView->contentSize().height - height);
    if (scrollView->contentOffset().y > most) scrollView->setContentOffset({0, most}, true);
}

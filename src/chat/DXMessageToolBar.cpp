/*
 * Builds and runs the input bar under a conversation: a toolbar with a growing text field, a panel
 * of faces, a panel of picture buttons and a hold-to-talk button with its level display. Taps in
 * the panels climb from view to view through weak delegates until the bar edits its text or tells
 * its own delegate. The bar keeps its bottom edge fixed: a keyboard, a panel or a taller text
 * makes it grow upwards, and the delegate then hears the new height. Subviews are built when the
 * bar is first given a superview, so the layout and button methods count on that having happened.
 * A voice press reaches the delegate only after the microphone permission is granted, and its
 * release closes what that start opened.
 */
#include "chat/DXMessageToolBar.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "chat/ChatEmoticons.h"
#include "chat/IMCDDeviceManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/Audio.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/Window.h"

using namespace plat;

namespace {

Rect rectFrom(const Value& v) {
    return {v["x"].doubleValue(), v["y"].doubleValue(), v["width"].doubleValue(), v["height"].doubleValue()};
}

// The last n UTF-16 units of a text, or nullopt when it is shorter.
std::optional<std::string> lastUnits(const std::string& text, size_t n) {
    // Lengths count UTF-16 units, not bytes, so a face code has the same length here whatever its
    // UTF-8 size: "[骷髅]" is 4 units but 8 bytes. Asking for more units than the text has gives
    // nullopt, not the whole text.
    size_t len = utf16Length(text);
    if (n > len) return std::nullopt;
    return utf16SubstringFrom(text, len - n);
}

// Removes the last character (a whole surrogate pair when it is one).
std::string dropLastCharacter(const std::string& text) {
    if (text.empty()) return text;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the byte that starts the last code
    // point. For "a你", 4 bytes long, i goes from 3 to 1 and "a" is left. A sign made of several
    // code points loses just its last one.
    size_t i = text.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    return text.substr(0, i);
}

// Cuts to at most `limit` UTF-16 units without splitting a surrogate pair.
std::string cutToUnits(const std::string& text, size_t limit) {
    if (utf16Length(text) <= limit) return text;
    auto u = toUtf16(text);
    size_t n = limit;
    // A high surrogate as the last kept unit would lose its partner, so the cut moves one unit
    // earlier. With limit 5 and a pair in units 4 and 5 (counted from 0), u[4] is the high half
    // and 4 units remain.
    if (n > 0 && n < u.size() && u[n - 1] >= 0xD800 && u[n - 1] <= 0xDBFF) --n;
    return fromUtf16(std::u16string_view(u).substr(0, n));
}

}  // namespace

// ---------------------------------------------------------------- face grid

FacialView::FacialView(Rect frame) : View(frame) {}

const std::vector<std::string>& FacialView::faces() const { return FaceTable::shared().faces(); }

void FacialView::loadFacialView() {
    // The loop walks a copy because removing a view changes the list of subviews it would
    // otherwise be walking.
    for (auto& v : std::vector<ViewPtr>(subviews())) v->removeFromSuperview();
    // The height is split into five rows: four for faces, the fifth for the page dots and the send
    // button. With H = 190, r is 38, so the pager is 152 high, the dots start at 162 and the send
    // button at 157.
    const double W = bounds().width(), H = bounds().height();
    const double c = W / 8, r = H / 5;
    pageControl = std::make_shared<PageControl>(Rect{0, 4 * r + 10, W, 20});
    pageControl->setNumberOfPages(5);
    pageControl->setCurrentPage(0);
    // The dots only show the page; scrollViewDidScroll moves them, and a touch on them does
    // nothing.
    pageControl->setUserInteractionEnabled(false);
    pageControl->setCurrentPageIndicatorTintColor(Color::rgb(31, 132, 223));
    pageControl->setPageIndicatorTintColor(Color::rgb(220, 220, 220));
    addSubview(pageControl);
    auto send = std::make_shared<Button>(Rect{7 * c - 10, 4 * r + 5, c + 10, r - 10});
    send->setTitle(std::string("发送"));
    send->titleLabel()->font = Font::system(14);
    send->setTitleColor(Color::rgb(220, 220, 220));
    send->setBackgroundColor(Color::rgb(41, 149, 245));
    send->setCornerRadius(5);
    send->addTarget(this, &FacialView::sendAction, TouchUpInside);
    addSubview(send);
    pager = std::make_shared<ScrollView>(Rect{0, 0, W, H - r});
    pager->pagingEnabled = true;
    pager->bounces = false;
    pager->showsHorizontalScrollIndicator = false;
    pager->setContentSize({W * 5, H - r});
    pager->setDelegate(sharedAs<ScrollViewDelegate>(this));
    addSubview(pager);
    for (int p = 0; p < 5; ++p)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 8; ++k) {
                // The pages lie side by side in one wide content area, so page p starts at x = p *
                // W, and paging stops the scroll at those multiples.
                auto b = std::make_shared<Button>(Rect{p * W + k * c, j * r, c, r});
                b->setBackgroundColor(Color::clear());
                if (j == 3 && k == 7) {
                    b->setImage(imageNamed("faceDelete"));
                    b->setTag(kDeleteTag);
                    b->accessibilityIdentifier = "faceDelete";
                } else {
                    // The last cell of a page is the delete key, so a page holds 31 faces and
                    // numbers run on without a gap: page 0 ends at 30 and page 1 starts at 31.
                    // Page 1, row 2, column 3 gives 31 + 16 + 3 = 50; the last face is 154. The
                    // number is both the picture's name and the tag that selected() looks up.
                    int n = 31 * p + 8 * j + k;
                    b->setImage(imageNamed("f_static_" + std::to_string(n)));
                    b->setTag(n);
                    b->accessibilityIdentifier = "face" + std::to_string(n);
                }
                b->setContentMode(ContentMode::ScaleToFill);
                b->addTarget(this, &FacialView::selected, TouchUpInside);
                pager->addSubview(b);
            }
}

void FacialView::selected(const std::shared_ptr<Button>& button) {
    auto d = delegate.lock();
    if (!button) return;
    if (button->tag() == kDeleteTag) {
        if (d) d->deleteSelected();
        return;
    }
    std::string code = FaceTable::shared().codeForFace(static_cast<int>(button->tag()));
    // Face 78 (third page, third row, first column) sends this code whatever the table returned
    // for it.
    if (button->tag() == 78) code = "[骷髅]";
    if (d) d->selectedFacialView(code);
}

void FacialView::sendAction() {
    if (auto d = delegate.lock()) d->sendFace();
}

void FacialView::scrollViewDidScroll(ScrollView& sv) {
    double W = bounds().width();
    // Guards the division below, and scroll events that come before loadFacialView has made the
    // dots.
    if (W <= 0 || !pageControl) return;
    // Rounds to the nearest page, so the dot changes halfway through a swipe. With W = 300, offset
    // 140 gives floor(-10 / 300) + 1 = 0, and offset 160 gives floor(10 / 300) + 1 = 1.
    pageControl->setCurrentPage(static_cast<int>(std::floor((sv.contentOffset().x - W / 2) / W)) + 1);
}

DXFaceView::DXFaceView(Rect frame) : View(frame) {}

// The grid is made here and not in the constructor because its delegate needs shared_from_this,
// which works only once a shared pointer owns the panel. The bar adds the panel again each time it
// is shown, and the first check keeps the existing grid and its scroll position.
void DXFaceView::didMoveToSuperview() {
    if (facialView_) return;
    facialView_ = std::make_shared<FacialView>(Rect{5, 5, bounds().width() - 10, bounds().height() - 10});
    addSubview(facialView_);
    facialView_->delegate = std::dynamic_pointer_cast<FacialViewDelegate>(shared_from_this());
    facialView_->loadFacialView();
}

bool DXFaceView::stringIsFace(const std::string& text) const { return FaceTable::shared().isFace(text); }

void DXFaceView::selectedFacialView(const std::string& code) {
    if (auto d = delegate.lock()) d->selectedFacialView(code, false);
}
void DXFaceView::deleteSelected() {
    // A delete travels through the same call as a face, as an empty code with the flag set; the
    // bar's selectedFacialView tells them apart.
    if (auto d = delegate.lock()) d->selectedFacialView({}, true);
}
void DXFaceView::sendFace() {
    if (auto d = delegate.lock()) d->sendFace();
}

// ---------------------------------------------------------------- more panel

DXChatBarMoreView::DXChatBarMoreView(Rect frame, int type) : View(frame), type_(type) {
    // Clear until whoever makes the panel colours it.
    setBackgroundColor(Color::clear());
}

void DXChatBarMoreView::didMoveToSuperview() { setupSubviewsForType(type_); }

// The type is not looked at: the panel gets the same two buttons for any value. built_ makes later
// calls harmless, since this runs again whenever the panel is put back on screen.
void DXChatBarMoreView::setupSubviewsForType(int) {
    if (built_) return;
    built_ = true;
    const double W = bounds().width(), H = bounds().height();
    // The buttons stand 20 to either side of the middle, which leaves 40 between them. In the
    // bar's 80 high panel they start at y = 15.
    photoButton = std::make_shared<Button>(Rect{W / 2 - 70, (H - 50) / 2, 50, 50});
    photoButton->setImage(imageNamed("chat_icon11"));
    photoButton->setImage(imageNamed("chat_icon11"), StateHighlighted);
    photoButton->accessibilityIdentifier = "photoButton";
    photoButton->addTarget(this, &DXChatBarMoreView::photoAction, TouchUpInside);
    addSubview(photoButton);
    takePicButton = std::make_shared<Button>(Rect{W / 2 + 20, (H - 50) / 2, 50, 50});
    takePicButton->setImage(imageNamed("chat_icon22"));
    takePicButton->setImage(imageNamed("chat_icon22"), StateHighlighted);
    takePicButton->accessibilityIdentifier = "takePicButton";
    takePicButton->addTarget(this, &DXChatBarMoreView::takePicAction, TouchUpInside);
    addSubview(takePicButton);
}

void DXChatBarMoreView::photoAction() {
    if (auto d = delegate.lock()) d->moreViewPhotoAction(*this);
}
void DXChatBarMoreView::takePicAction() {
    if (auto d = delegate.lock()) d->moreViewTakePicAction(*this);
}
void DXChatBarMoreView::locationAction() {
    if (auto d = delegate.lock()) d->moreViewLocationAction(*this);
}
void DXChatBarMoreView::takeAudioCallAction() {
    if (auto d = delegate.lock()) d->moreViewAudioCallAction(*this);
}
void DXChatBarMoreView::takeVideoCallAction() {
    if (auto d = delegate.lock()) d->moreViewVideoCallAction(*this);
}

// ---------------------------------------------------------------- record view

DXRecordView::DXRecordView(Rect frame) : View(frame) {}

// Also called directly by the touch and drag methods below, which set the label's text and may run
// before anyone has put this view on screen. built_ lets the real move to a superview follow
// without building twice.
void DXRecordView::didMoveToSuperview() {
    if (built_) return;
    built_ = true;
    const double W = bounds().width(), H = bounds().height();
    // The grey backing is a sibling of the image and the label, not their parent, because a view's
    // alpha also fades its subviews.
    auto bg = std::make_shared<View>(bounds());
    bg->setBackgroundColor(Color::gray());
    bg->setCornerRadius(5);
    bg->setClipsToBounds(true);
    bg->setAlpha(0.6);
    addSubview(bg);
    recordAnimationView = std::make_shared<ImageView>(Rect{10, 0, W - 20, H - 10});
    recordAnimationView->setImage(imageNamed("VoiceSearchFeedback001"));
    recordAnimationView->accessibilityIdentifier = "VoiceSearchFeedback001";
    addSubview(recordAnimationView);
    textLabel = std::make_shared<Label>(Rect{5, H - 30, W - 10, 25});
    textLabel->textAlignment = TextAlignment::Center;
    textLabel->setBackgroundColor(Color::clear());
    textLabel->setText("手指上滑,取消发送");
    textLabel->font = Font::system(13);
    textLabel->textColor = Color::white();
    textLabel->setCornerRadius(5);
    textLabel->setClipsToBounds(true);
    addSubview(textLabel);
}

std::string DXRecordView::imageNameForLevel(double v) {
    // Maps the meter to pictures 1 to 10 in steps of a tenth: 0 gives 1, 0.05 and 0.1 give 2, 0.8
    // gives 9, and anything above 0.8 gives 10. The small amount taken off before ceil keeps a
    // product that rounds to just above a whole number from jumping one picture too far.
    int n = v <= 0 ? 1 : v > 0.8 ? 10 : static_cast<int>(std::ceil(v * 10 - 1e-9)) + 1;
    n = std::clamp(n, 1, 10);
    char buf[40];
    std::snprintf(buf, sizeof buf, "VoiceSearchFeedback%03d", n);
    return buf;
}

void DXRecordView::recordButtonTouchDown() {
    didMoveToSuperview();
    textLabel->setText("手指上滑,取消发送");
    textLabel->setBackgroundColor(Color::clear());
    // A timer left from an earlier press is ended first, otherwise two would run and only the
    // newer one could still be stopped.
    stopTimer();
    // Asks for the recorder's level 20 times a second until one of the release methods stops the
    // timer.
    timer_ = RunLoop::main().scheduleTimer(0.05, true, [this](Timer&) { setVoiceImage(); });
}

void DXRecordView::recordButtonTouchUpInside() { stopTimer(); }
void DXRecordView::recordButtonTouchUpOutside() { stopTimer(); }

void DXRecordView::recordButtonDragInside() {
    didMoveToSuperview();
    textLabel->setText("手指上滑,取消发送");
    textLabel->setBackgroundColor(Color::clear());
}

void DXRecordView::recordButtonDragOutside() {
    didMoveToSuperview();
    textLabel->setText("松开手指,取消发送");
    textLabel->setBackgroundColor(Color::red());
}

void DXRecordView::setVoiceImage() {
    if (!recordAnimationView) return;
    std::string name = imageNameForLevel(IMCDDeviceManager::sharedInstance().imPeekRecorderVoiceMeter());
    recordAnimationView->setImage(imageNamed(name));
    recordAnimationView->accessibilityIdentifier = name;
}

void DXRecordView::stopTimer() {
    // May be called with no timer running, as happens when a press is released before the
    // permission was answered.
    if (timer_) timer_->invalidate();
    timer_.reset();
}

// ---------------------------------------------------------------- the bar

namespace {

// The running system's version as a number ("6.1.0-18-amd64" reads 6.1).
double systemVersion() {
    struct utsname u {};
    if (uname(&u) != 0) return 0;
    // strtod stops at the second point, which is what turns "6.1.0" into 6.1. A release that does
    // not start with a number reads as 0, the same as a failed uname.
    return std::strtod(u.release, nullptr);
}

AnimationCurve curveOf(const Value& v) {
    switch (v.intValue()) {
        case 1: return AnimationCurve::EaseIn;
        case 2: return AnimationCurve::EaseOut;
        case 3: return AnimationCurve::Linear;
        default: return AnimationCurve::EaseInOut;  // the keyboard's own curve among them
    }
}

}  // namespace

// Only the frame and plain settings are set here. The subviews take shared pointers to the bar as
// their delegate, and none exists while a constructor runs, so they wait for willMoveToSuperview.
DXMessageToolBar::DXMessageToolBar(Rect frame)
    : View(Rect{frame.x(), frame.y(), frame.width(), std::max(frame.height(), defaultHeight())}) {
    setupConfigure();
}

void DXMessageToolBar::setupConfigure() {
    version = systemVersion();
    setMaxTextInputViewHeight(100);
    activityButtomView.reset();
    isShowButtomView = false;
}

DXMessageToolBar::~DXMessageToolBar() { NotificationCenter::defaultCenter().removeObserver(observerToken_.get()); }

// Callers from outside cannot make the bar lower than its default height. The bar's own resizing
// calls View::setFrame directly, with heights it has already worked out.
void DXMessageToolBar::setFrame(Rect r) {
    View::setFrame({r.x(), r.y(), r.width(), std::max(r.height(), defaultHeight())});
}

void DXMessageToolBar::setToolbarBackgroundImage(const ImagePtr& image) {
    // The image is kept as well as applied, so it can be set before the subviews exist;
    // setupSubviews then picks it up.
    toolbarBackgroundImage_ = image;
    if (toolbarBackgroundImageView) toolbarBackgroundImageView->setImage(image);
}

void DXMessageToolBar::setBackgroundImage(const ImagePtr& image) {
    backgroundImage_ = image;
    if (backgroundImageView) backgroundImageView->setImage(image);
}

void DXMessageToolBar::willMoveToSuperview(const ViewPtr& newSuperview) {
    // Being taken off the screen passes a null superview and must not build anything.
    if (newSuperview) setupSubviews();
}

void DXMessageToolBar::setupSubviews() {
    if (built_) return;
    built_ = true;
    const double W = bounds().width();
    backgroundImageView = std::make_shared<ImageView>(bounds());
    backgroundImageView->setImage(backgroundImage_ ? backgroundImage_
                                                   : imageNamed("messageToolbarBg")->withCapInsets({10, 0, 0, 0}));
    addSubview(backgroundImageView);
    // The row is 46 high, with the 32 high field 7 from its top and bottom. For W = 320 the field
    // spans x 50 to 232, the face button 237 to 273 and the more button 276 to 312; a change to
    // one width has to be matched in the others.
    toolbarView = std::make_shared<View>(Rect{0, 0, W, 46});
    toolbarView->setBackgroundColor(Color::clear());
    addSubview(toolbarView);
    toolbarBackgroundImageView = std::make_shared<ImageView>(Rect{0, 0, W, 46});
    toolbarBackgroundImageView->setBackgroundColor(Color::white());
    if (toolbarBackgroundImage_) toolbarBackgroundImageView->setImage(toolbarBackgroundImage_);
    auto line = std::make_shared<View>(Rect{0, 0, W, 1});
    line->setBackgroundColor(Color::white(216 / 255.0));
    toolbarBackgroundImageView->addSubview(line);
    toolbarView->addSubview(toolbarBackgroundImageView);

    // The handler holds a plain this, so its life is tied to observerToken_: the destructor
    // removes the observer by the token's address, and the handler checks that the token is still
    // alive before touching the bar.
    std::weak_ptr<int> token = observerToken_;
    NotificationCenter::defaultCenter().addObserver(observerToken_, kKeyboardWillChangeFrameNotification,
                                                    [this, token](const Notification& n) {
                                                        if (!token.expired()) keyboardWillChangeFrame(n.userInfo);
                                                    });

    styleChangeButton = std::make_shared<Button>(Rect{8, 5, 36, 36});
    styleChangeButton->setImage(imageNamed("chat_icon_3"));
    styleChangeButton->setImage(imageNamed("chatBar_keyboard1"), StateSelected);
    // buttonAction tells the three buttons apart by tag alone: 0 switches between voice and text,
    // 1 is the faces, 2 is the more panel.
    styleChangeButton->setTag(0);
    styleChangeButton->accessibilityIdentifier = "styleChangeButton";
    moreButton = std::make_shared<Button>(Rect{W - 44, 5, 36, 36});
    moreButton->setImage(imageNamed("chat_icon_5_1"));
    moreButton->setImage(imageNamed("chat_icon_5"), StateSelected);
    moreButton->setTag(2);
    moreButton->accessibilityIdentifier = "moreButton";
    faceButton = std::make_shared<Button>(Rect{W - 83, 5, 36, 36});
    faceButton->setImage(imageNamed("chat_icon_4"));
    faceButton->setImage(imageNamed("chatBar_keyboard1"), StateSelected);
    faceButton->setTag(1);
    faceButton->accessibilityIdentifier = "faceButton";
    for (auto& b : {styleChangeButton, moreButton, faceButton})
        b->addTarget(this, &DXMessageToolBar::buttonAction, TouchUpInside);

    inputTextView = std::make_shared<XHMessageTextView>(Rect{50, 7, W - 138, 32});
    inputTextView->setBorderColor(Color::white(0.8));
    inputTextView->setBorderWidth(0.65);
    inputTextView->setCornerRadius(6);
    inputTextView->accessibilityIdentifier = "inputTextView";
    // Send, offered only while there is text (the check below holds it off too).
    inputTextView->returnKeyType = ReturnKeyType::Send;
    inputTextView->enablesReturnKeyAutomatically = true;
    inputTextView->setDelegate(sharedAs<TextViewDelegate>(this));
    // The height that later changes are measured from. willShowInputTextViewToHeight moves every
    // frame by the difference to this value, so it has to fit the layout built here, where a 36
    // high content belongs to a 32 high field and a 46 high bar.
    _previousTextViewContentHeight = std::clamp(getTextViewContentH(), 36.0, maxTextInputViewHeight());

    // Lies exactly over the text field and starts hidden; buttonAction shows one of the two at a
    // time. Its frame does not follow the field when that grows.
    recordButton = std::make_shared<Button>(inputTextView->frame());
    recordButton->titleLabel()->font = Font::system(15);
    recordButton->setTitleColor(Color::darkGray());
    recordButton->setBackgroundImage(imageNamed("chatBar_recordBg")->withCapInsets({14, 14, 14, 14}));
    recordButton->setBackgroundImage(imageNamed("chatBar_recordSelectedBg")->withCapInsets({14, 14, 14, 14}),
                                     StateHighlighted);
    recordButton->setTitle(std::string("按住说话"));
    recordButton->setTitle(std::string("松开发送"), StateHighlighted);
    recordButton->setCornerRadius(recordButton->H() / 2);
    recordButton->setBorderWidth(1);
    recordButton->setBorderColor(Color::lightGray());
    recordButton->setHidden(true);
    recordButton->accessibilityIdentifier = "recordButton";
    recordButton->addTarget(this, &DXMessageToolBar::recordButtonTouchDown, TouchDown);
    recordButton->addTarget(this, &DXMessageToolBar::recordButtonTouchUpInside, TouchUpInside);
    recordButton->addTarget(this, &DXMessageToolBar::recordButtonTouchUpOutside, TouchUpOutside);
    // A press the window takes away (hidden or minimised) is no release: it cancels.
    recordButton->addTarget(this, &DXMessageToolBar::cancelTouchRecord, TouchCancel);
    recordButton->addTarget(this, &DXMessageToolBar::recordDragOutside, TouchDragExit);
    recordButton->addTarget(this, &DXMessageToolBar::recordDragInside, TouchDragEnter);

    // Panels set before the bar goes on screen are kept. They are only made here;
    // willShowBottomView adds them to the bar and moves them under the toolbar when they are
    // opened.
    if (!moreView) {
        moreView = std::make_shared<DXChatBarMoreView>(Rect{0, 46, W, 80}, 1);
        moreView->setBackgroundColor(Color::white(0.9));
    }
    if (!faceView) {
        auto f = std::make_shared<DXFaceView>(Rect{0, 46, W, 200});
        f->delegate = sharedAs<DXFaceDelegate>(this);
        f->setBackgroundColor(Color::white(245 / 255.0));
        faceView = f;
    }
    // The bar does not add this view anywhere. It hands it to the delegate when recording starts
    // and takes it off its superview on release.
    if (!recordView) recordView = std::make_shared<DXRecordView>(Rect{90, 130, 140, 140});

    toolbarView->addSubview(styleChangeButton);
    toolbarView->addSubview(moreButton);
    toolbarView->addSubview(faceButton);
    toolbarView->addSubview(inputTextView);
    toolbarView->addSubview(recordButton);
}

bool DXMessageToolBar::endEditing(bool force) {
    bool r = View::endEditing(force);
    // These guards, and the early return in willShowBottomView when no panel is open, let this run
    // before the subviews are built. The voice button is left alone, so a bar in voice mode stays
    // in it.
    if (faceButton) faceButton->setSelected(false);
    if (moreButton) moreButton->setSelected(false);
    willShowBottomView(nullptr);
    return r;
}

void DXMessageToolBar::cancelTouchRecord() { recordButtonTouchUpOutside(); }

void DXMessageToolBar::buttonAction(const std::shared_ptr<Button>& button) {
    if (!button) return;
    // The state flips first, and the branches below act on the new state: on means the mode was
    // just entered, off means a return to typing.
    button->setSelected(!button->isSelected());
    bool on = button->isSelected();
    auto showText = [this](bool text) {
        View::animate(0.2, [this, text] {
            recordButton->setHidden(text);
            inputTextView->setHidden(!text);
        });
    };
    switch (button->tag()) {
        case 0:
            if (on) {
                faceButton->setSelected(false);
                moreButton->setSelected(false);
                willShowBottomView(nullptr);
                // Entering voice mode drops the typed draft. textChanged then shrinks the bar to
                // one line, the size for which the record button in the field's place was laid
                // out.
                inputTextView->setText("");
                textChanged();
                inputTextView->resignFirstResponder();
            } else {
                inputTextView->becomeFirstResponder();
            }
            showText(!on);
            if (auto d = del()) d->didStyleChangeToRecord(on);
            break;
        case 1:
        case 2: {
            auto other = button->tag() == 1 ? moreButton : faceButton;
            if (on) {
                other->setSelected(false);
                // In voice mode the keyboard is already down, so only the mode is left. Otherwise
                // the keyboard goes before the panel opens: its hide notification sets the bottom
                // height to 0, and handled after willShowBottomView it would collapse the bar
                // under the open panel.
                if (styleChangeButton->isSelected()) styleChangeButton->setSelected(false);
                else inputTextView->resignFirstResponder();
                willShowBottomView(button->tag() == 1 ? faceView : moreView);
                showText(true);
            } else {
                // The panel is not closed here. When the keyboard rises from the screen's bottom
                // edge, willShowKeyboardFromFrame gives the bar the keyboard's height and removes
                // the panel.
                inputTextView->becomeFirstResponder();
            }
            break;
        }
        default: break;
    }
}

// Sets the space kept under the toolbar row, for a panel or the keyboard, with the bar's bottom
// edge fixed. A bar at y 522, 46 high, with b = 200 becomes 246 high at y = 522 + 46 - 246 = 322;
// b = 0 brings it back. A bar already folded returns at once and tells the delegate nothing.
void DXMessageToolBar::willShowBottomHeight(double b) {
    Rect f = frame();
    double toolbarH = toolbarView->H();
    if (b == 0 && f.height() == toolbarH) return;
    isShowButtomView = b != 0;
    double h = toolbarH + b;
    View::setFrame({f.x(), f.y() + f.height() - h, f.width(), h});
    if (backgroundImageView) backgroundImageView->setFrame(bounds());
    if (auto d = del()) d->didChangeFrameToHeight(h);
}

void DXMessageToolBar::willShowBottomView(const std::shared_ptr<View>& view) {
    // Covers both the panel that is already open and a close with none open.
    if (view == activityButtomView) return;
    if (view) {
        // The height comes from the panel itself, so going from faces (200) to more (80) lowers
        // the bar by 120. The new panel is placed under the toolbar's present end, which is below
        // 46 when the text has several lines, and the old one is removed last.
        willShowBottomHeight(view->H());
        Rect r = view->frame();
        view->setFrame({0, toolbarView->endY(), r.width(), r.height()});
        addSubview(view);
    } else {
        willShowBottomHeight(0);
    }
    if (activityButtomView) activityButtomView->removeFromSuperview();
    activityButtomView = view;
}

void DXMessageToolBar::keyboardWillChangeFrame(const Value& info) {
    Rect begin = rectFrom(info["frameBegin"]), end = rectFrom(info["frameEnd"]);
    AnimationOptions options;
    options.curve = curveOf(info["animationCurve"]);
    options.beginFromCurrentState = true;
    // The frames change inside an animation with the keyboard's own duration and curve, so that
    // the bar and the keyboard move together.
    View::animate(info["animationDuration"].doubleValue(), 0, options,
                  [this, begin, end] { willShowKeyboardFromFrame(begin, end); });
}

void DXMessageToolBar::willShowKeyboardFromFrame(Rect begin, Rect end) {
    double screenH = Screen::size().height;
    // A keyboard that starts at the screen's bottom edge is coming up and replaces any open panel;
    // one that ends there is going away; anything else is a change of size while it is up. On a
    // 568 high screen, a start at y 568 and an end height of 216 make a one-line bar 46 + 216 =
    // 262 high.
    if (begin.y() == screenH) {
        willShowBottomHeight(end.height());
        if (activityButtomView) activityButtomView->removeFromSuperview();
        activityButtomView = nullptr;
    } else if (end.y() == screenH) {
        willShowBottomHeight(0);
    } else {
        willShowBottomHeight(end.height());
    }
}

double DXMessageToolBar::getTextViewContentH() const {
    double w = inputTextView->bounds().width() - 10;
    Size s = textMeasurer().measure(inputTextView->text().empty() ? " " : inputTextView->text(), inputTextView->font,
                                    w, 0, 0, true);
    return std::ceil(s.height + 16);
}

void DXMessageToolBar::willShowInputTextViewToHeight(double h) {
    // The inner max keeps the upper bound from falling below 36, since std::clamp is undefined
    // when its bounds are reversed.
    h = std::clamp(h, 36.0, std::max(36.0, maxTextInputViewHeight()));
    if (h == _previousTextViewContentHeight) return;
    // The growth goes upwards: the bar's top rises by d while the buttons move down by d inside
    // it, so they stay beside the last line. From 36, a content of 120 is cut to the maximum of
    // 100, d is 64, the field becomes 96 high and a bar without a panel 110. A negative d undoes
    // this in the same way.
    double d = h - _previousTextViewContentHeight;
    Rect f = frame();
    View::setFrame({f.x(), f.y() - d, f.width(), f.height() + d});
    Rect t = toolbarView->frame();
    toolbarView->setFrame({t.x(), t.y(), t.width(), t.height() + d});
    toolbarBackgroundImageView->setFrame(toolbarView->bounds());
    Rect i = inputTextView->frame();
    inputTextView->setFrame({i.x(), i.y(), i.width(), i.height() + d});
    for (auto& b : {styleChangeButton, moreButton, faceButton}) {
        Rect r = b->frame();
        b->setFrame({r.x(), r.y() + d, r.width(), r.height()});
    }
    if (activityButtomView) {
        Rect r = activityButtomView->frame();
        activityButtomView->setFrame({r.x(), toolbarView->endY(), r.width(), r.height()});
    }
    if (backgroundImageView) backgroundImageView->setFrame(bounds());
    // Stored before the delegate is told, so that a call coming back from it measures from the new
    // height and not the old one.
    _previousTextViewContentHeight = h;
    if (auto d2 = del()) d2->didChangeFrameToHeight(frame().height());
}

void DXMessageToolBar::textChanged() {
    // The limit is checked before measuring, so the height always belongs to the text that is
    // really kept.
    if (utf16Length(inputTextView->text()) > kMaxTextLength)
        inputTextView->setText(cutToUnits(inputTextView->text(), kMaxTextLength));
    willShowInputTextViewToHeight(getTextViewContentH());
}

void DXMessageToolBar::selectedFacialView(const std::string& code, bool isDelete) {
    std::string text = inputTextView->text();
    // An empty code counts as a delete even without the flag.
    if (!isDelete && !code.empty()) {
        text += code;
    } else if (!text.empty()) {
        // A face is removed as one piece. For "hi[骷髅]" the last 3 units start with 骷, the last 4
        // start with "[", so "[骷髅]" is the candidate; if neither starts with a bracket, the last 7
        // units are tried. The face table must know the candidate before it is cut.
        if (text.back() == ']') {
            std::optional<std::string> candidate;
            auto third = lastUnits(text, 3), fourth = lastUnits(text, 4);
            if (third && third->front() == '[') candidate = third;
            else if (fourth && fourth->front() == '[') candidate = fourth;
            else candidate = lastUnits(text, 7);
            auto fv = std::dynamic_pointer_cast<DXFaceView>(faceView);
            bool known = candidate && (fv ? fv->stringIsFace(*candidate) : FaceTable::shared().isFace(*candidate));
            // The candidate was found by UTF-16 units but is cut by its byte size, since
            // std::string positions are bytes; for "[骷髅]" that is 8.
            if (known) text = text.substr(0, text.size() - candidate->size());
        } else {
            text = dropLastCharacter(text);
        }
    }
    inputTextView->setText(text);
    textChanged();
}

void DXMessageToolBar::sendFace() {
    std::string text = inputTextView->text();
    if (text.empty()) return;
    // The field is cleared only when there is a delegate to take the text, so a draft is not lost
    // without one.
    if (auto d = del()) {
        d->didSendText(text);
        inputTextView->setText("");
        willShowInputTextViewToHeight(getTextViewContentH());
    }
}

bool DXMessageToolBar::textViewShouldBeginEditing(TextView& tv) {
    if (auto d = del()) d->inputTextViewWillBeginEditing(tv);
    // Starting to type ends any panel or voice mode, so the three buttons go back to their normal
    // pictures, also when the person touched the field itself.
    faceButton->setSelected(false);
    styleChangeButton->setSelected(false);
    moreButton->setSelected(false);
    return true;
}

void DXMessageToolBar::textViewDidBeginEditing(TextView& tv) {
    if (auto d = del()) d->inputTextViewDidBeginEditing(tv);
}

void DXMessageToolBar::textViewDidEndEditing(TextView& tv) { tv.resignFirstResponder(); }

bool DXMessageToolBar::textViewShouldChangeTextInRange(TextView& tv, Range, const std::string& text) {
    // Only a lone newline is the Send key, and it is refused so that it does not enter the text. A
    // pasted text that merely contains line breaks goes in like any other.
    if (text == "\n") {
        if (auto d = del()) {
            std::string typed = tv.text();
            if (!typed.empty()) {  // the Send key is off while the field is empty
                d->didSendText(typed);
                tv.setText("");
                willShowInputTextViewToHeight(getTextViewContentH());
            }
        }
        return false;
    }
    return true;
}

void DXMessageToolBar::textViewDidChange(TextView&) { textChanged(); }

void DXMessageToolBar::recordButtonTouchDown() {
    // Recording starts only once the permission has been answered.
    pressing_ = true;
    // The permission's answer may come after the bar is gone, so the callback holds it weakly.
    std::weak_ptr<View> weak = weak_from_this();
    AudioSession::shared().requestRecordPermission([weak](bool granted) {
        auto self = std::dynamic_pointer_cast<DXMessageToolBar>(weak.lock());
        if (!self) return;
        if (granted) {
            if (!self->pressing_) return;  // let go before the answer came
            self->recordingStarted_ = true;
            // The record view builds its parts and starts its level timer first, so the delegate
            // receives it ready to be shown.
            if (auto rv = std::dynamic_pointer_cast<DXRecordView>(self->recordView)) rv->recordButtonTouchDown();
            if (auto d = self->del()) d->didStartRecordingVoiceAction(self->recordView);
        } else {
            auto alert = std::make_shared<AlertView>(
                "麦克风不可用", "请在iPhone的“设置-隐私-麦克风”中，允许云途星球访问麦克风",
                sharedAs<AlertViewDelegate>(self.get()), std::string("取消"), std::vector<std::string>{"确定"});
            alert->show();
        }
    });
}

// Without a granted start (refused, or let go before the answer) the
// delegate hears nothing of the press.
void DXMessageToolBar::recordButtonTouchUpOutside() {
    pressing_ = false;
    // Reading and clearing the flag in one step means that a second release or cancel for the same
    // press is not reported again.
    const bool started = std::exchange(recordingStarted_, false);
    if (auto d = del(); d && started) d->didCancelRecordingVoiceAction(recordView);
    if (auto rv = std::dynamic_pointer_cast<DXRecordView>(recordView)) rv->recordButtonTouchUpOutside();
    if (recordView) recordView->removeFromSuperview();
}

void DXMessageToolBar::recordButtonTouchUpInside() {
    pressing_ = false;
    const bool started = std::exchange(recordingStarted_, false);
    if (auto rv = std::dynamic_pointer_cast<DXRecordView>(recordView)) rv->recordButtonTouchUpInside();
    if (auto d = del(); d && started) d->didFinishRecoingVoiceAction(recordView);
    if (recordView) recordView->removeFromSuperview();
}

void DXMessageToolBar::recordDragOutside() {
    if (auto rv = std::dynamic_pointer_cast<DXRecordView>(recordView)) rv->recordButtonDragOutside();
    // Only the wording on the record view changes while dragging. Whether the recording is
    // cancelled or finished is decided at release, by where the finger is lifted.
    if (auto d = del(); d && recordingStarted_) d->didDragOutsideAction(recordView);
}

void DXMessageToolBar::recordDragInside() {
    if (auto rv = std::dynamic_pointer_cast<DXRecordView>(recordView)) rv->recordButtonDragInside();
    if (auto d = del(); d && recordingStarted_) d->didDragInsideAction(recordView);
}

void DXMessageToolBar::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
    // The alert has a cancel button at index 0 and one other button at index 1, which opens the
    // settings where the microphone can be allowed.
    if (index == 1) Application::shared().openURL("app-settings:");
}

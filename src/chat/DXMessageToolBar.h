#pragma once
// The chat's input bar: voice/keyboard switch, a text field that grows with
// its text, emoticon and "more" buttons, and below them at most one panel
// (emoticons, more) or the keyboard's room. The bar grows upwards and tells
// its delegate every new height. Also the emoticon panel, the more panel and
// the recording indicator it shows.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "chat/XHMessageTextView.h"

// ---- emoticon panel ----

class FacialViewDelegate {
public:
    virtual ~FacialViewDelegate() = default;
    virtual void selectedFacialView(const std::string& code) {}
    virtual void deleteSelected() {}
    virtual void sendFace() {}
};

class DXFaceDelegate {
public:
    virtual ~DXFaceDelegate() = default;
    // An empty code with isDelete false means a face without a code.
    virtual void selectedFacialView(const std::string& code, bool isDelete) = 0;
    virtual void sendFace() = 0;
};

class FacialView : public plat::View, public plat::ScrollViewDelegate {
public:
    explicit FacialView(plat::Rect frame);
    PLAT_CLASS_NAME(FacialView)
    static constexpr int kDeleteTag = 10000;
    const std::vector<std::string>& faces() const;
    void loadFacialView();
    void selected(const std::shared_ptr<plat::Button>& button);
    void sendAction();
    void scrollViewDidScroll(plat::ScrollView& sv) override;
    std::weak_ptr<FacialViewDelegate> delegate;
    std::shared_ptr<plat::PageControl> pageControl;
    std::shared_ptr<plat::ScrollView> pager;
};

class DXFaceView : public plat::View, public FacialViewDelegate {
public:
    explicit DXFaceView(plat::Rect frame);
    PLAT_CLASS_NAME(DXFaceView)
    bool stringIsFace(const std::string& text) const;
    void selectedFacialView(const std::string& code) override;
    void deleteSelected() override;
    void sendFace() override;
    std::weak_ptr<DXFaceDelegate> delegate;
    std::shared_ptr<FacialView> facialView() const { return facialView_; }
    void didMoveToSuperview() override;

private:
    std::shared_ptr<FacialView> facialView_;
};

// ---- more panel ----

class DXChatBarMoreView;
class DXChatBarMoreViewDelegate {
public:
    virtual ~DXChatBarMoreViewDelegate() = default;
    virtual void moreViewTakePicAction(DXChatBarMoreView&) {}
    virtual void moreViewPhotoAction(DXChatBarMoreView&) {}
    virtual void moreViewLocationAction(DXChatBarMoreView&) {}
    virtual void moreViewAudioCallAction(DXChatBarMoreView&) {}
    virtual void moreViewVideoCallAction(DXChatBarMoreView&) {}
};

class DXChatBarMoreView : public plat::View {
public:
    DXChatBarMoreView(plat::Rect frame, int type);
    PLAT_CLASS_NAME(DXChatBarMoreView)
    std::weak_ptr<DXChatBarMoreViewDelegate> delegate;
    std::shared_ptr<plat::Button> photoButton, takePicButton;
    // Offered by the class, never made: the panel shows the album and the camera only.
    std::shared_ptr<plat::Button> locationButton, videoButton, audioCallButton, videoCallButton;
    // The album and camera buttons, whatever the type; made once, when the
    // panel is first placed (its buttons' targets need it owned).
    void setupSubviewsForType(int type);
    void photoAction();
    void takePicAction();
    void locationAction();
    void takeAudioCallAction();
    void takeVideoCallAction();
    void didMoveToSuperview() override;

private:
    int type_;
    bool built_ = false;
};

// ---- recording indicator ----

class DXRecordView : public plat::View {
public:
    explicit DXRecordView(plat::Rect frame);
    PLAT_CLASS_NAME(DXRecordView)
    void recordButtonTouchDown();
    void recordButtonTouchUpInside();
    void recordButtonTouchUpOutside();
    void recordButtonDragInside();
    void recordButtonDragOutside();
    void setVoiceImage();
    // The picture for a level (0..1).
    static std::string imageNameForLevel(double level);
    std::shared_ptr<plat::ImageView> recordAnimationView;
    std::shared_ptr<plat::Label> textLabel;
    // Declared for a time line beside the hint; the indicator shows no time
    // and counts nothing, so neither is ever made, set or read.
    std::shared_ptr<plat::Label> timeLab;
    int CountdownTime = 0;
    bool isTimerRunning() const { return timer_ && timer_->isValid(); }
    void didMoveToSuperview() override;

private:
    void stopTimer();
    std::shared_ptr<plat::Timer> timer_;
    bool built_ = false;
};

// ---- the bar ----

class DXMessageToolBar;
class DXMessageToolBarDelegate {
public:
    virtual ~DXMessageToolBarDelegate() = default;
    virtual void inputTextViewWillBeginEditing(plat::TextView&) {}
    virtual void inputTextViewDidBeginEditing(plat::TextView&) {}
    virtual void didChangeFrameToHeight(double height) {}
    virtual void didSendText(const std::string& text) {}
    // Offered to a delegate; the bar never sends it.
    virtual void didSendFace(const std::string& faceLocalPath) {}
    virtual void didStyleChangeToRecord(bool changedToRecord) {}
    virtual void didStartRecordingVoiceAction(const std::shared_ptr<plat::View>& recordView) {}
    virtual void didCancelRecordingVoiceAction(const std::shared_ptr<plat::View>& recordView) {}
    virtual void didFinishRecoingVoiceAction(const std::shared_ptr<plat::View>& recordView) {}
    virtual void didDragOutsideAction(const std::shared_ptr<plat::View>& recordView) {}
    virtual void didDragInsideAction(const std::shared_ptr<plat::View>& recordView) {}
};

class DXMessageToolBar : public plat::View,
                         public plat::TextViewDelegate,
                         public DXFaceDelegate,
                         public plat::AlertViewDelegate {
public:
    explicit DXMessageToolBar(plat::Rect frame);
    ~DXMessageToolBar() override;
    // The values a bar starts with: the system version, the 100-point text
    // limit, no bottom area. The controls come with setupSubviews.
    void setupConfigure();
    PLAT_CLASS_NAME(DXMessageToolBar)
    static double defaultHeight() { return 46; }
    static constexpr size_t kMaxTextLength = 500;

    void setFrame(plat::Rect r) override;
    void willMoveToSuperview(const plat::ViewPtr& newSuperview) override;
    bool endEditing(bool force);
    // Ends the press on the record button as a cancel: nothing is sent, the
    // microphone is let go and the indicator goes.
    void cancelTouchRecord();

    std::weak_ptr<DXMessageToolBarDelegate> delegate;
    std::shared_ptr<plat::View> moreView, faceView, recordView;
    std::shared_ptr<plat::Button> recordButton, styleChangeButton, moreButton, faceButton;
    std::shared_ptr<XHMessageTextView> inputTextView;
    std::shared_ptr<plat::View> toolbarView, activityButtomView;
    std::shared_ptr<plat::ImageView> toolbarBackgroundImageView, backgroundImageView;
    // Shown in toolbarBackgroundImageView and backgroundImageView.
    plat::ImagePtr toolbarBackgroundImage() const { return toolbarBackgroundImage_; }
    void setToolbarBackgroundImage(const plat::ImagePtr& image);
    plat::ImagePtr backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(const plat::ImagePtr& image);
    // The largest content height the text field may take; never above 100.
    double maxTextInputViewHeight() const { return maxTextInputViewHeight_; }
    void setMaxTextInputViewHeight(double h) { maxTextInputViewHeight_ = std::min(h, 100.0); }
    // The operating system's version number, read when the bar is made.
    double version = 0;
    bool isShowButtomView = false;

    void buttonAction(const std::shared_ptr<plat::Button>& button);
    // Layout steps.
    void willShowBottomView(const std::shared_ptr<plat::View>& view);
    void willShowBottomHeight(double height);
    void willShowKeyboardFromFrame(plat::Rect beginFrame, plat::Rect toFrame);
    void willShowInputTextViewToHeight(double height);
    double getTextViewContentH() const;
    // DXFaceDelegate
    void selectedFacialView(const std::string& code, bool isDelete) override;
    void sendFace() override;
    // TextViewDelegate
    bool textViewShouldBeginEditing(plat::TextView& tv) override;
    void textViewDidBeginEditing(plat::TextView& tv) override;
    void textViewDidEndEditing(plat::TextView& tv) override;
    bool textViewShouldChangeTextInRange(plat::TextView& tv, plat::Range range, const std::string& text) override;
    void textViewDidChange(plat::TextView& tv) override;
    // Record button phases.
    void recordButtonTouchDown();
    void recordButtonTouchUpInside();
    void recordButtonTouchUpOutside();
    void recordDragOutside();
    void recordDragInside();
    void alertViewClickedButtonAtIndex(plat::AlertView& alert, int index) override;

private:
    void setupSubviews();
    void keyboardWillChangeFrame(const plat::Value& info);
    void textChanged();
    std::shared_ptr<DXMessageToolBarDelegate> del() const { return delegate.lock(); }
    // The text field's clamped content height at the last height change.
    double _previousTextViewContentHeight = 36;
    double maxTextInputViewHeight_ = 100;
    plat::ImagePtr toolbarBackgroundImage_, backgroundImage_;
    bool built_ = false;
    bool pressing_ = false;
    bool recordingStarted_ = false;  // the delegate was told this press started a recording
    std::shared_ptr<int> observerToken_ = std::make_shared<int>(0);
};

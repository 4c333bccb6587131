#pragma once
// Chat rows' parts: the named tap events that climb from a bubble to the
// chat screen, the emoticon label, and the bubbles of the five kinds.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat/MessageModel.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/View.h"

class IMChatViewCell;

inline constexpr const char* kRouterEventChatHeadImageTapEventName = "kRouterEventChatHeadImageTapEventName";
inline constexpr const char* kResendButtonTapEventName = "kResendButtonTapEventName";
inline constexpr const char* kRouterEventChatCellBubbleTapEventName = "kRouterEventChatCellBubbleTapEventName";
inline constexpr const char* kRouterEventImageBubbleTapEventName = "kRouterEventImageBubbleTapEventName";
inline constexpr const char* kRouterEventChatCellVideoTapEventName = "kRouterEventChatCellVideoTapEventName";
inline constexpr const char* kRouterEventAudioBubbleTapEventName = "kRouterEventAudioBubbleTapEventName";
inline constexpr const char* kRouterEventLocationBubbleTapEventName = "kRouterEventLocationBubbleTapEventName";
inline constexpr const char* kRouterEventTextURLTapEventName = "kRouterEventTextURLTapEventName";
inline constexpr const char* kRouterEventMenuTapEventName = "kRouterEventMenuTapEventName";

// What an event carries: "message", "kShouldResendCell", "url", "text".
struct ChatEventInfo {
    MessageModelPtr message;
    std::weak_ptr<IMChatViewCell> cell;
    std::string url, text;
};

// Whatever handles events along the chain (the chat screen).
class ChatEventResponder {
public:
    virtual ~ChatEventResponder() = default;
    virtual void routerEventWithName(const std::string& name, const ChatEventInfo& info) = 0;
};

// Hands the event up the chain from `from`: superviews, then the controller
// owning the topmost view; dropped at the chain's end.
void routerEventWithName(const plat::View* from, const std::string& name, const ChatEventInfo& info);

// Web links in a text, as a data detector finds them.
class LinkDetector {
public:
    struct Match {
        plat::Range range;  // UTF-16 units
        std::string url;
    };
    std::vector<Match> matchesInString(const std::string& text) const;
};

// A label that draws face codes as their pictures, marks links (and, when
// switched on, names after "@" and topics between "#") in the link colour,
// and wraps its lines in its line-break mode (by word, or by character).
class EmoticonLabel : public plat::View {
public:
    EmoticonLabel();
    PLAT_CLASS_NAME(EmoticonLabel)
    void setEmojiText(const std::string& text);
    const std::string& text() const { return text_; }
    plat::Font font = plat::Font::system(14);
    plat::Color textColor = plat::Color::black();
    plat::Color linkColor = plat::Color::rgb(31, 132, 223);
    double lineSpacing = 2;
    // WordWrap: between words, inside a word only when it alone is wider than
    // a line; any other mode: between any two characters.
    plat::LineBreakMode lineBreakMode = plat::LineBreakMode::WordWrap;
    // Names after an at sign and topics between number signs are marked too.
    bool isNeedAtAndPoundSign = false;
    // The marked parts of a text, as UTF-8 byte spans in text order: links
    // first, then names and topics that do not overlap one.
    struct Mark {
        size_t begin, length;
    };
    static std::vector<Mark> marks(const std::string& text, bool atAndPound);
    // The size the text takes within maxWidth.
    static plat::Size measure(const std::string& text, const plat::Font& font, double maxWidth, double lineSpacing,
                              plat::LineBreakMode mode = plat::LineBreakMode::WordWrap);
    // Ranges (UTF-16) drawn in their own colour, underlined or not; over the marks.
    struct Highlight {
        plat::Range range;
        plat::Color color;
        bool underline = false;
    };
    void setHighlights(std::vector<Highlight> highlights);
    const std::vector<Highlight>& highlights() const { return highlights_; }
    // The UTF-16 index of the character under a point of the label, as its
    // lines lie from the top; past a line's end, the index after it; none
    // between or below the lines.
    std::optional<size_t> characterIndexAt(plat::Point p) const;
    void layoutSubviews() override;

private:
    std::string text_;
    std::vector<Highlight> highlights_;
};

class IMChatBaseBubbleView : public plat::View {
public:
    IMChatBaseBubbleView();
    PLAT_CLASS_NAME(IMChatBaseBubbleView)
    static constexpr double kArrowWidth = 5, kViewPadding = 8;
    // None unless someone gives the bubble one.
    std::shared_ptr<plat::ProgressView> progressView;
    MessageModelPtr model;
    std::shared_ptr<plat::ImageView> backImageView;
    virtual void setModel(const MessageModelPtr& m);
    // The bubble's tap: sends the kind's event.
    virtual void bubbleViewPressed(const plat::GestureRecognizerPtr& tap);
    static double heightForBubbleWithObject(const MessageModel&) { return 30; }
    // Moves the progress bar to the fraction, animated.
    void progress(double fraction);
    // The content frame: the bounds less the tail, inset by 8.
    plat::Rect contentFrame() const;
    void layoutSubviews() override;
};

class IMChatTextBubbleView : public IMChatBaseBubbleView {
public:
    IMChatTextBubbleView();
    PLAT_CLASS_NAME(IMChatTextBubbleView)
    static plat::Font textLabelFont() { return plat::Font::system(14); }
    static double lineSpacing() { return 2; }
    // Between words; inside a word only when the word alone is wider than a line.
    static plat::LineBreakMode textLabelLineBreakModel() { return plat::LineBreakMode::WordWrap; }
    static double maxTextWidth();
    std::shared_ptr<EmoticonLabel> textLabel;
    // A listed match: a web link, or a text that stands for what was tapped.
    struct LinkMatch {
        plat::Range range;  // UTF-16 units of the label's text
        std::string url;
        std::optional<std::string> replacement;
    };
    // Finds web links; the list of matches a tap is tested against, which
    // nothing in the application fills.
    LinkDetector detector;
    std::vector<LinkMatch> links;
    void setModel(const MessageModelPtr& m) override;
    // The character under the touch, the listed matches re-coloured, then
    // the link's or the replacement's event when the touch is in one.
    void bubbleViewPressed(const plat::GestureRecognizerPtr& tap) override;
    // The UTF-16 index of the label's character under a point of the bubble:
    // only inside the bubble and the label, none off the lines.
    std::optional<size_t> characterIndexAtPoint(plat::Point p) const;
    // The listed matches underlined: the one holding the index gray, the others blue.
    void highlightLinksWithIndex(size_t index);
    plat::Size sizeThatFits(plat::Size) const override;
    static double heightForBubbleWithObject(const MessageModel& m);
    void layoutSubviews() override;
};

class IMChatImageBubbleView : public IMChatBaseBubbleView {
public:
    IMChatImageBubbleView();
    PLAT_CLASS_NAME(IMChatImageBubbleView)
    std::shared_ptr<plat::ImageView> imageView;
    void setModel(const MessageModelPtr& m) override;
    void bubbleViewPressed(const plat::GestureRecognizerPtr& tap) override;
    plat::Size sizeThatFits(plat::Size) const override;
    static double heightForBubbleWithObject(const MessageModel& m);
    void layoutSubviews() override;
};

class IMChatVideoBubbleView : public IMChatImageBubbleView {
public:
    IMChatVideoBubbleView();
    PLAT_CLASS_NAME(IMChatVideoBubbleView)
    std::shared_ptr<plat::Button> videoPlayButton;
    void playVideoAction();
    void layoutSubviews() override;
};

class IMChatAudioBubbleView : public IMChatBaseBubbleView {
public:
    IMChatAudioBubbleView();
    PLAT_CLASS_NAME(IMChatAudioBubbleView)
    std::shared_ptr<plat::ImageView> animationImageView;
    std::shared_ptr<plat::Label> timeLabel;
    std::shared_ptr<plat::View> isReadView;  // the unplayed dot
    void setModel(const MessageModelPtr& m) override;
    void bubbleViewPressed(const plat::GestureRecognizerPtr& tap) override;
    plat::Size sizeThatFits(plat::Size) const override { return {81, 41}; }
    static double heightForBubbleWithObject(const MessageModel&) { return 41; }
    void startAudioAnimation();
    void stopAudioAnimation();
    void layoutSubviews() override;

private:
    std::vector<plat::ImagePtr> senderFrames_, receiverFrames_;
};

class IMChatLocationBubbleView : public IMChatBaseBubbleView {
public:
    IMChatLocationBubbleView();
    PLAT_CLASS_NAME(IMChatLocationBubbleView)
    std::shared_ptr<plat::ImageView> locationImageView;
    std::shared_ptr<plat::Label> addressLabel;
    void setModel(const MessageModelPtr& m) override;
    void bubbleViewPressed(const plat::GestureRecognizerPtr& tap) override;
    plat::Size sizeThatFits(plat::Size) const override;
    static double heightForBubbleWithObject(const MessageModel&) { return 111; }
    void layoutSubviews() override;
};

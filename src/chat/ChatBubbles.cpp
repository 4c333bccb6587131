/*
 * Draws the bubbles of a chat (text, picture, video, voice, location) and sends their taps up the
 * view tree as named events. A text is cut into tokens, the tokens flow into lines, and the label
 * turns each line into small labels and face pictures; measuring and hit testing run the same
 * flow, so all three agree on the line breaks. A bubble gets its message through setModel, which
 * the subclasses pass to the base first, and its places in layoutSubviews, where the base
 * stretches the background before the content goes inside. Character positions are UTF-16 indices,
 * except for marks, which are byte offsets.
 */
#include "chat/ChatBubbles.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "chat/ChatEmoticons.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/Text.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

using namespace plat;

// Climbs from the tapped view through its superviews. At each step the view itself is asked first,
// then its view controller, and the first responder found takes the event alone; when nobody up to
// the top responds, the event is dropped.
void routerEventWithName(const View* from, const std::string& name, const ChatEventInfo& info) {
    const View* v = from;
    const View* top = from;
    while (v) {
        if (auto* r = dynamic_cast<const ChatEventResponder*>(v)) {
            const_cast<ChatEventResponder*>(r)->routerEventWithName(name, info);
            return;
        }
        if (auto vc = v->viewController())
            if (auto* r = dynamic_cast<ChatEventResponder*>(vc.get())) {
                r->routerEventWithName(name, info);
                return;
            }
        top = v;
        auto s = v->superview();
        v = s.get();
    }
    (void)top;
}

// ---------------------------------------------------------------- emoticon label

namespace {

// The smallest piece the layout places; it never splits. index and units count UTF-16 units so
// that they can be compared with the ranges of links and highlights: in "a", an emoji outside the
// basic plane, "b", the indices are 0, 1 and 3.
struct Token {
    std::string text;   // one character, or a face code
    std::string image;  // the face picture's name when a face
    double width = 0;
    bool marked = false;  // in a link, a name or a topic
    size_t index = 0;     // UTF-16 index of its first unit in the text
    size_t units = 1;     // its UTF-16 length
};

// Byte offsets of the UTF-16 ranges' ends in text.
std::vector<EmoticonLabel::Mark> byteSpans(const std::string& text, const std::vector<Range>& ranges) {
    std::vector<EmoticonLabel::Mark> out;
    const std::u16string u16 = toUtf16(text);
    for (const Range& r : ranges) {
        // The text before the range is turned back into UTF-8 to learn its byte length. For
        // "你好@ab" the range at 2 of length 3 becomes begin 6, length 3, since each Chinese
        // character takes three bytes.
        size_t begin = fromUtf16(std::u16string_view(u16).substr(0, r.location)).size();
        size_t length = fromUtf16(std::u16string_view(u16).substr(r.location, r.length)).size();
        out.push_back({begin, length});
    }
    return out;
}

// Walks the text by bytes while u16 counts UTF-16 units alongside; both must advance together or
// taps and highlights land on the wrong character.
std::vector<Token> tokens(const std::string& text, const Font& font,
                          const std::vector<EmoticonLabel::Mark>& marks = {}) {
    std::vector<Token> out;
    auto isMarked = [&](size_t at) {
        for (const auto& m : marks)
            if (at >= m.begin && at < m.begin + m.length) return true;
        return false;
    };
    auto faces = findFaceCodes(text);
    const auto& table = FaceTable::shared();
    // A face is a square a little larger than the letters: 26 points for a 20-point font.
    double faceSide = font.size * 1.3;
    size_t at = 0, f = 0, u16 = 0;
    while (at < text.size()) {
        if (f < faces.size() && faces[f].begin == at) {
            std::string name = table.imageNameForCode(faces[f].code);
            if (!name.empty()) {
                const size_t units = toUtf16(faces[f].code).size();
                out.push_back({faces[f].code, name, faceSide, isMarked(at), u16, units});
                at += faces[f].length;
                u16 += units;
                ++f;
                continue;
            }
            // A code without a picture in the table is given up as a face, and its characters are
            // then shown one by one as plain text.
            ++f;
        }
        while (f < faces.size() && faces[f].begin < at) ++f;
        // One UTF-8 character.
        unsigned char c = static_cast<unsigned char>(text[at]);
        // The first byte tells the length of the character: below 0x80 one byte, below 0xE0 two,
        // below 0xF0 three, otherwise four.
        size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // A character cut off at the end of the text yields only the bytes that are left.
        n = std::min(n, text.size() - at);
        // Four-byte characters lie outside the basic plane and take two UTF-16 units, shorter ones
        // take one.
        Token p{text.substr(at, n), {}, 0, isMarked(at), u16, n == 4 ? size_t(2) : size_t(1)};
        // Each character is measured alone, so a line's width is the plain sum of its tokens. A
        // newline has no width; flow turns it into a break.
        p.width = p.text == "\n" ? 0 : textMeasurer().measure(p.text, font, 0, 1, 0, false).width;
        u16 += p.units;
        out.push_back(std::move(p));
        at += n;
    }
    return out;
}

// width is kept equal to the sum of the items' widths, so whoever moves or removes an item must
// correct it too. A line without items is a blank line and still takes up its height.
struct Line {
    std::vector<Token> items;
    double width = 0;
};

// Closing punctuation never starts a line: it takes the character before it
// along, as the phone's own text layout does.
bool closesText(const Token& t) {
    static const std::set<std::string> marks = {"。", "，", "、", "．", "！", "？", "：", "；", "）", "」", "』", "】",
                                                "〉", "》", "”", "’", "…", "～", "%", ")", "]", "}", ",", ".",
                                                "!", "?", ":", ";"};
    return t.image.empty() && marks.count(t.text) > 0;
}

// Letters, digits and marks of the scripts written with spaces (ASCII and the
// two-byte ranges: Latin, Greek, Cyrillic…) hold together as a word; Chinese
// and Japanese text may break between any two characters.
bool joinsWord(const Token& t) {
    if (!t.image.empty() || t.text.empty()) return false;
    const unsigned char c = static_cast<unsigned char>(t.text[0]);
    // Judged by the first UTF-8 byte: "é" starts with 0xC3 and joins, "你" starts with 0xE4 and
    // does not. ASCII punctuation joins as well, so "ok," moves as one word.
    return c > ' ' && c < 0xE0;
}

bool isBlank(const Token& t) { return t.image.empty() && (t.text == " " || t.text == "\t"); }

// By word (LineBreakMode::WordWrap): lines break between words, inside a
// word only when it alone is wider than a line. Otherwise between any two
// characters.
std::vector<Line> flow(const std::string& text, const Font& font, double maxWidth, LineBreakMode mode,
                       const std::vector<EmoticonLabel::Mark>& marks = {}) {
    // One line exists from the start, so lines.back() is valid throughout and an empty text still
    // counts as one line.
    std::vector<Line> lines(1);
    auto place = [&](Token p) {
        // A maxWidth of 0 or less means no limit. The test for items lets a token wider than the
        // whole line stand on an empty one instead of leaving blank lines behind.
        if (maxWidth > 0 && lines.back().width + p.width > maxWidth && !lines.back().items.empty()) {
            Line next;
            Line& full = lines.back();
            // With room for five characters, "一二三四五。" becomes "一二三四" and "五。". The character stays
            // where it is when it is the line's only one or itself a closing mark; the new mark
            // then begins the next line.
            if (closesText(p) && full.items.size() > 1 && !closesText(full.items.back())) {
                next.width = full.items.back().width;
                full.width -= next.width;
                next.items.push_back(std::move(full.items.back()));
                full.items.pop_back();
            }
            lines.push_back(std::move(next));
        }
        lines.back().width += p.width;
        lines.back().items.push_back(std::move(p));
    };
    auto all = tokens(text, font, marks);
    for (size_t i = 0; i < all.size();) {
        if (all[i].text == "\n") {
            // The newline itself is stored in no line, though the indices after it still count it.
            // A text that ends in a newline gets an empty last line.
            lines.emplace_back();
            ++i;
            continue;
        }
        if (mode == LineBreakMode::WordWrap && joinsWord(all[i])) {
            size_t end = i;
            double width = 0;
            while (end < all.size() && joinsWord(all[end])) width += all[end++].width;
            // A word that fits on a line of its own starts one rather than
            // breaking; only a word wider than a whole line breaks inside.
            Line& current = lines.back();
            // At a width of 100 with 70 used, a word of 50 starts a new line, while a word of 130
            // begins on the current one and is split by place.
            if (maxWidth > 0 && width <= maxWidth && current.width + width > maxWidth && !current.items.empty()) {
                // The blanks before the moved word are taken off, so they do not widen the
                // finished line or the measured size.
                while (!current.items.empty() && isBlank(current.items.back())) {
                    current.width -= current.items.back().width;
                    current.items.pop_back();
                }
                lines.emplace_back();
            }
            for (; i < end; ++i) place(std::move(all[i]));
            continue;
        }
        // A blank where the line breaks is not carried to the next line.
        if (isBlank(all[i]) && maxWidth > 0 && lines.back().width + all[i].width > maxWidth) {
            lines.emplace_back();
            ++i;
            continue;
        }
        place(std::move(all[i]));
        ++i;
    }
    return lines;
}

}  // namespace

// The label takes no touches itself; the bubble around it receives the tap and asks
// characterIndexAt what was hit.
EmoticonLabel::EmoticonLabel() { setUserInteractionEnabled(false); }

std::vector<LinkDetector::Match> LinkDetector::matchesInString(const std::string& text) const {
    // Web addresses without a closing mark; one without a scheme is a web one.
    static const Regex link("(?:(?:https?|ftp)://|www\\.)[-A-Za-z0-9+&@#/%?=~_|!:,.;()*$']*[-A-Za-z0-9+&@#/%=~_|$]",
                            true);
    std::vector<Match> out;
    const std::u16string u16 = toUtf16(text);
    for (const Range& r : link.allMatches(text)) {
        std::string url = fromUtf16(std::u16string_view(u16).substr(r.location, r.length));
        if (url.find("://") == std::string::npos) url = "http://" + url;
        // The range covers the text as typed, while the url may have gained a scheme, so their
        // lengths can differ.
        out.push_back({r, url});
    }
    return out;
}

// Collects the stretches drawn in the link colour: web links in either case, names and topics only
// with atAndPound. The result is in byte offsets, as tokens compares them with its byte position.
std::vector<EmoticonLabel::Mark> EmoticonLabel::marks(const std::string& text, bool atAndPound) {
    // A name stops at a blank or punctuation; an address's "@" starts none.
    static const Regex name("(?<![A-Za-z0-9_.])@[\\u4e00-\\u9fa5A-Za-z0-9_-]+");
    static const Regex topic("#[^#\\s]+#");
    std::vector<Range> ranges;
    for (const auto& m : LinkDetector().matchesInString(text)) ranges.push_back(m.range);
    if (atAndPound) {
        // Names and topics are checked against this copy of the links only. A name inside a topic
        // therefore stays, which does no harm because a token is simply marked or not.
        std::vector<Range> links = ranges;
        for (const Regex* r : {&name, &topic})
            for (const Range& m : r->allMatches(text)) {
                bool overlaps = false;
                // Both ranges exclude their end, so one that ends at 8 does not overlap one that
                // starts at 8.
                for (const Range& l : links) overlaps = overlaps || (m.location < l.end() && l.location < m.end());
                if (!overlaps) ranges.push_back(m);
            }
        std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.location < b.location; });
    }
    return byteSpans(text, ranges);
}

void EmoticonLabel::setEmojiText(const std::string& text) {
    text_ = text;
    setNeedsLayout();
    // Laid out at once, so the pieces match the new text on return; the lines break at the width
    // the label has at this moment.
    layoutSubviews();
}

// Takes no marks, because they change colours and not widths. The font, width and line mode must
// be those of the drawing label, or the measured lines differ from the drawn ones.
Size EmoticonLabel::measure(const std::string& text, const Font& font, double maxWidth, double lineSpacing,
                            LineBreakMode mode) {
    auto lines = flow(text, font, maxWidth, mode);
    double w = 0;
    for (const auto& l : lines) w = std::max(w, l.width);
    double lh = textMeasurer().lineHeight(font);
    // The spacing lies only between lines: three lines of 18 with a spacing of 4 make 62. flow
    // returns at least one line, so the unsigned subtraction cannot wrap below zero.
    return {std::ceil(w), std::ceil(lines.size() * lh + (lines.size() - 1) * lineSpacing)};
}

void EmoticonLabel::setHighlights(std::vector<Highlight> highlights) {
    highlights_ = std::move(highlights);
    setNeedsLayout();
    layoutSubviews();
}

// Flows the text again exactly as layoutSubviews does and finds the line by height, then the token
// by its summed widths. A point in the spacing between lines, on a blank line or below the text
// gives no index.
std::optional<size_t> EmoticonLabel::characterIndexAt(Point p) const {
    const double lh = textMeasurer().lineHeight(font);
    double top = 0;
    for (const auto& line : flow(text_, font, bounds().width(), lineBreakMode)) {
        if (p.y >= top && p.y < top + lh) {
            if (line.items.empty()) return std::nullopt;
            double x = 0;
            for (const auto& t : line.items) {
                if (p.x < x + t.width) return t.index;
                x += t.width;
            }
            // To the right of the line's end the answer is the index after its last token: a line
            // holding indices 5 and 6 gives 7, so a link ending there is not hit.
            return line.items.back().index + line.items.back().units;
        }
        top += lh + lineSpacing;
    }
    return std::nullopt;
}

void EmoticonLabel::layoutSubviews() {
    // The pieces are rebuilt from scratch on each pass. The loop runs over a copy because removing
    // a view changes the list of subviews.
    for (auto& v : std::vector<ViewPtr>(subviews())) v->removeFromSuperview();
    double lh = textMeasurer().lineHeight(font);
    double y = 0;
    // A highlight over the token, when one covers it.
    auto highlightOf = [&](const Token& t) -> const Highlight* {
        for (const auto& h : highlights_)
            if (t.index >= h.range.location && t.index < h.range.end()) return &h;
        return nullptr;
    };
    for (const auto& line : flow(text_, font, bounds().width(), lineBreakMode, marks(text_, isNeedAtAndPoundSign))) {
        double x = 0;
        std::string run;
        double runX = 0;
        bool runMarked = false;
        const Highlight* runHighlight = nullptr;
        // Puts the collected characters into one label from runX to x, so it must run before x
        // moves past the run. A highlight's colour wins over the link colour, and that over the
        // text colour.
        auto flush = [&] {
            if (run.empty()) return;
            auto l = std::make_shared<Label>(Rect{runX, y, x - runX + 1, lh});
            l->font = font;
            l->textColor = runHighlight ? runHighlight->color : runMarked ? linkColor : textColor;
            l->setText(run);
            addSubview(l);
            if (runHighlight && runHighlight->underline) {
                auto under = std::make_shared<View>(Rect{runX, y + lh - 2, x - runX, 1});
                under->setBackgroundColor(runHighlight->color);
                under->setUserInteractionEnabled(false);
                addSubview(under);
            }
            run.clear();
        };
        for (const auto& p : line.items) {
            const Highlight* h = highlightOf(p);
            // A label has a single colour, so a run ends where the mark or the highlight changes.
            // Highlights are compared by address: two that touch stay separate even with equal
            // colours.
            if (p.image.empty() && !run.empty() && (p.marked != runMarked || h != runHighlight)) flush();
            if (!p.image.empty()) {
                // The text before the face must be placed first, as its label ends where the face
                // begins.
                flush();
                // The face is centred on the line; one of 20 points on an 18-point line starts 1
                // point above it.
                auto iv = std::make_shared<ImageView>(Rect{x, y + (lh - p.width) / 2, p.width, p.width});
                iv->setImage(imageNamed(p.image));
                iv->accessibilityLabel = p.text;
                addSubview(iv);
                x += p.width;
                runX = x;
            } else {
                if (run.empty()) {
                    runX = x;
                    runMarked = p.marked;
                    runHighlight = h;
                }
                run += p.text;
                x += p.width;
            }
        }
        // The last run of a line is still open here and has to be placed before y moves on.
        flush();
        y += lh + lineSpacing;
    }
}

// ---------------------------------------------------------------- base bubble

IMChatBaseBubbleView::IMChatBaseBubbleView() {
    backImageView = std::make_shared<ImageView>();
    backImageView->setUserInteractionEnabled(true);
    // Added first, so the background lies beneath the content that the subclasses add after it.
    addSubview(backImageView);
    setBackgroundColor(Color::clear());
    auto tap = std::make_shared<TapGestureRecognizer>();
    tap->addTarget([this](const GestureRecognizerPtr& g) { bubbleViewPressed(g); });
    addGestureRecognizer(tap);
}

// Stores the message that the taps, sizes and layout read later. A null message clears model but
// leaves the background picture as it was.
void IMChatBaseBubbleView::setModel(const MessageModelPtr& m) {
    model = m;
    if (!m) return;
    // The cap insets keep the edges of the picture unstretched while its middle grows with the
    // bubble.
    if (m->isSender) backImageView->setImage(imageNamed("wdlt_bg")->withCapInsets({30, 30, 10, 10}));
    else backImageView->setImage(imageNamed("tlt_bg")->withCapInsets({30, 35, 10, 10}));
}

void IMChatBaseBubbleView::progress(double fraction) {
    if (progressView) progressView->setProgress(fraction, true);
}

void IMChatBaseBubbleView::bubbleViewPressed(const GestureRecognizerPtr&) {
    routerEventWithName(this, kRouterEventChatCellBubbleTapEventName, {model, {}, {}, {}});
}

// The area inside the padding and beside the arrow. The arrow's width is taken off in both cases,
// but only a received message moves to the right by it, since its arrow is on the left; without a
// model the bubble counts as received.
Rect IMChatBaseBubbleView::contentFrame() const {
    Rect b = bounds();
    double x = model && model->isSender ? kViewPadding : kViewPadding + kArrowWidth;
    return {x, kViewPadding, b.width() - kArrowWidth - 2 * kViewPadding, b.height() - 2 * kViewPadding};
}

void IMChatBaseBubbleView::layoutSubviews() { backImageView->setFrame(bounds()); }

// ---------------------------------------------------------------- text

IMChatTextBubbleView::IMChatTextBubbleView() {
    textLabel = std::make_shared<EmoticonLabel>();
    // Font, spacing and line mode come from the same functions that sizeThatFits and
    // heightForBubbleWithObject use, which keeps the drawn text within the measured size.
    textLabel->font = textLabelFont();
    textLabel->lineSpacing = lineSpacing();
    textLabel->lineBreakMode = textLabelLineBreakModel();
    textLabel->setBackgroundColor(Color::clear());
    textLabel->isNeedAtAndPoundSign = true;
    addSubview(textLabel);
}

// What a line of text may take of the screen: 255 points on a screen 375 wide.
double IMChatTextBubbleView::maxTextWidth() { return Screen::size().width - 120; }

void IMChatTextBubbleView::setModel(const MessageModelPtr& m) {
    IMChatBaseBubbleView::setModel(m);
    // A reused bubble drops the colours of the text it showed before.
    if (!textLabel->highlights().empty()) textLabel->setHighlights({});
    textLabel->setEmojiText(m ? m->content : std::string());
}

// Finds the character under the finger, then the first entry of links that contains it. A tap
// outside the text or beside the links sends no event.
void IMChatTextBubbleView::bubbleViewPressed(const GestureRecognizerPtr& tap) {
    if (!tap) return;
    auto index = characterIndexAtPoint(tap->locationInView(this));
    if (!index) return;
    // Recolours all links before the search, so a tap beside them also turns the link touched last
    // back to blue.
    highlightLinksWithIndex(*index);
    for (const auto& m : links) {
        if (*index < m.range.location || *index >= m.range.end()) continue;
        ChatEventInfo info{model, {}, {}, {}};
        // An entry with a replacement sends that text as a menu choice; the others send their url.
        if (m.replacement) {
            info.text = *m.replacement;
            routerEventWithName(this, kRouterEventMenuTapEventName, info);
        } else {
            info.url = m.url;
            routerEventWithName(this, kRouterEventTextURLTapEventName, info);
        }
        return;
    }
}

std::optional<size_t> IMChatTextBubbleView::characterIndexAtPoint(Point p) const {
    if (!bounds().contains(p)) return std::nullopt;
    const Rect f = textLabel->frame();
    if (!f.contains(p)) return std::nullopt;
    // The label counts from its own corner: with the label at 10, 8 a tap at 30, 12 becomes 20, 4.
    return textLabel->characterIndexAt({p.x - f.x(), p.y - f.y()});
}

void IMChatTextBubbleView::highlightLinksWithIndex(size_t index) {
    std::vector<EmoticonLabel::Highlight> marks;
    for (const auto& m : links) {
        const bool touched = index >= m.range.location && index < m.range.end();
        marks.push_back({m.range, touched ? Color::gray() : Color::rgb(0, 0, 255), true});
    }
    textLabel->setHighlights(std::move(marks));
}

// Ignores the offered size. The 24 and 16 points leave room for padding and arrow, and the height
// is at least 40: a text of 100 by 18 gives 124 by 40.
Size IMChatTextBubbleView::sizeThatFits(Size) const {
    Size t = EmoticonLabel::measure(model ? model->content : "", textLabelFont(), maxTextWidth(), lineSpacing(),
                                    textLabelLineBreakModel());
    return {t.width + 24, std::max(t.height + 16, 40.0)};
}

// Needs only the message, so a height can be worked out without a bubble.
double IMChatTextBubbleView::heightForBubbleWithObject(const MessageModel& m) {
    return EmoticonLabel::measure(m.content, textLabelFont(), maxTextWidth(), lineSpacing(), textLabelLineBreakModel())
               .height +
           16;
}

void IMChatTextBubbleView::layoutSubviews() {
    IMChatBaseBubbleView::layoutSubviews();
    textLabel->setFrame(contentFrame());
    // The line breaks depend on the width just set, so the label is laid out again at once.
    textLabel->layoutSubviews();
}

// ---------------------------------------------------------------- picture

namespace {
Size pictureSize(const MessageModel& m) {
    Size s = m.size;
    // A message without a usable size is treated as a square of 120 points.
    if (s.width <= 0 || s.height <= 0) s = {120, 120};
    return s;
}
}  // namespace

IMChatImageBubbleView::IMChatImageBubbleView() {
    imageView = std::make_shared<ImageView>();
    imageView->setClipsToBounds(true);
    // The picture fills its frame without distortion; what sticks out is cut off by the clipping
    // set above.
    imageView->setContentMode(ContentMode::ScaleAspectFill);
    addSubview(imageView);
}

void IMChatImageBubbleView::setModel(const MessageModelPtr& m) {
    IMChatBaseBubbleView::setModel(m);
    if (!m) return;
    ImagePtr pic = m->isSender ? m->image : m->thumbnailImage;
    // A received message prefers its thumbnail and falls back to the full picture. With neither,
    // an address starting with "http" is loaded, and anything else shows the failure picture.
    if (!pic) pic = m->image;
    if (pic) imageView->setImage(pic);
    else if (!m->imageRemoteURL.empty() && m->imageRemoteURL.rfind("http", 0) == 0)
        setImageWithURL(imageView, m->imageRemoteURL, imageNamed("imageDownloadFail.png"));
    else imageView->setImage(imageNamed("imageDownloadFail.png"));
}

void IMChatImageBubbleView::bubbleViewPressed(const GestureRecognizerPtr&) {
    routerEventWithName(this, kRouterEventImageBubbleTapEventName, {model, {}, {}, {}});
}

// The longer side becomes 120 points and the other keeps the proportion, plus 21 across and 16
// down for the frame. 400 by 300 gives 141 by 106, 300 by 400 gives 111 by 136.
Size IMChatImageBubbleView::sizeThatFits(Size) const {
    Size s = model ? pictureSize(*model) : Size{120, 120};
    if (s.width > s.height) return {141, s.height * 120 / s.width + 16};
    return {s.width * 120 / s.height + 21, 136};
}

// Must give the same height as sizeThatFits: 106 for 400 by 300, and 136 for upright, square or
// unknown sizes.
double IMChatImageBubbleView::heightForBubbleWithObject(const MessageModel& m) {
    if (m.size.width > m.size.height && m.size.width > 0 && m.size.height > 0)
        return m.size.height * 120 / m.size.width + 16;
    return 136;
}

void IMChatImageBubbleView::layoutSubviews() {
    IMChatBaseBubbleView::layoutSubviews();
    imageView->setFrame(contentFrame());
}

// ---------------------------------------------------------------- video

IMChatVideoBubbleView::IMChatVideoBubbleView() {
    videoPlayButton = std::make_shared<Button>(Rect{0, 0, 50, 50});
    videoPlayButton->setBackgroundImage(imageNamed("chat_video_play.png"));
    videoPlayButton->addTarget(this, &IMChatVideoBubbleView::playVideoAction, TouchUpInside);
    addSubview(videoPlayButton);
}

void IMChatVideoBubbleView::playVideoAction() {
    routerEventWithName(this, kRouterEventChatCellVideoTapEventName, {model, {}, {}, {}});
}

void IMChatVideoBubbleView::layoutSubviews() {
    IMChatImageBubbleView::layoutSubviews();
    Rect b = bounds();
    // 25 is half the button's side, which centres it: in a bubble of 141 by 106 it starts at 45.5,
    // 28.
    videoPlayButton->setFrame({b.width() / 2 - 25, b.height() / 2 - 25, 50, 50});
    bringSubviewToFront(videoPlayButton);
}

// ---------------------------------------------------------------- voice

IMChatAudioBubbleView::IMChatAudioBubbleView() {
    animationImageView = std::make_shared<ImageView>(Rect{0, 0, 25, 25});
    animationImageView->animationDuration = 1;
    addSubview(animationImageView);
    timeLabel = std::make_shared<Label>(Rect{0, 0, 30, 15});
    timeLabel->font = Font::boldSystem(14);
    timeLabel->textAlignment = TextAlignment::Center;
    timeLabel->textColor = Color::gray();
    timeLabel->setBackgroundColor(Color::clear());
    addSubview(timeLabel);
    isReadView = std::make_shared<View>(Rect{0, 0, 10, 10});
    isReadView->setCornerRadius(5);
    isReadView->setClipsToBounds(true);
    isReadView->setBackgroundColor(Color::red());
    addSubview(isReadView);
    for (int i = 0; i < 4; ++i) {
        // The sender's pictures have an underscore before the number and the receiver's do not, so
        // the two names cannot share one pattern.
        senderFrames_.push_back(imageNamed("chat_sender_audio_playing_00" + std::to_string(i)));
        receiverFrames_.push_back(imageNamed("chat_receiver_audio_playing00" + std::to_string(i)));
    }
}

void IMChatAudioBubbleView::setModel(const MessageModelPtr& m) {
    IMChatBaseBubbleView::setModel(m);
    if (!m) return;
    if (m->time != 0) timeLabel->setText(std::to_string(m->time) + "'");
    if (m->isSender) {
        animationImageView->setImage(imageNamed("chat_sender_audio_playing_full"));
        animationImageView->animationImages = senderFrames_;
        isReadView->setHidden(true);
    } else {
        animationImageView->setImage(imageNamed("chat_receiver_audio_playing_full"));
        animationImageView->animationImages = receiverFrames_;
        // The red dot marks a received message that has not been played; a sent one never shows
        // it.
        isReadView->setHidden(m->isPlayed);
    }
    // The animation follows the message, so a reused bubble does not go on moving for the one it
    // showed before.
    if (m->isPlaying) startAudioAnimation();
    else stopAudioAnimation();
}

void IMChatAudioBubbleView::bubbleViewPressed(const GestureRecognizerPtr&) {
    routerEventWithName(this, kRouterEventAudioBubbleTapEventName, {model, {}, {}, {}});
}

void IMChatAudioBubbleView::startAudioAnimation() { animationImageView->startAnimating(); }
void IMChatAudioBubbleView::stopAudioAnimation() { animationImageView->stopAnimating(); }

void IMChatAudioBubbleView::layoutSubviews() {
    IMChatBaseBubbleView::layoutSubviews();
    Rect b = bounds();
    double cy = b.height() / 2;
    if (model && model->isSender) {
        // A sent message is laid out from the right edge inwards: arrow, icon, then the time to
        // its left. A received one mirrors this from the left.
        double ax = b.width() - kArrowWidth - 25 - kViewPadding;
        animationImageView->setFrame({ax, cy - 12.5, 25, 25});
        timeLabel->setFrame({ax - 5 - 30, cy - 7.5, 30, 15});
    } else {
        animationImageView->setImage(imageNamed("chat_receiver_audio_playing_full"));
        double ax = kViewPadding + kArrowWidth;
        animationImageView->setFrame({ax, cy - 12.5, 25, 25});
        timeLabel->setFrame({ax + 25 + 10, cy - 7.5, 30, 15});
        // The centre of the dot sits on the label's right edge and the bubble's top edge, so half
        // of it lies above the bubble and would vanish if the bubble clipped its content.
        isReadView->setFrame({timeLabel->X() + timeLabel->W() - 5, -5, 10, 10});
    }
}

// ---------------------------------------------------------------- location

IMChatLocationBubbleView::IMChatLocationBubbleView() {
    locationImageView = std::make_shared<ImageView>(Rect{0, 0, 95, 95});
    locationImageView->setImage(imageNamed("chat_location_preview")->withCapInsets({10, 10, 10, 10}));
    addSubview(locationImageView);
    addressLabel = std::make_shared<Label>();
    addressLabel->font = Font::system(10);
    addressLabel->textColor = Color::white();
    addressLabel->numberOfLines = 0;
    addressLabel->setBackgroundColor(Color::clear());
    // The address belongs to the picture, so its frame is given in the picture's coordinates and
    // moves with it.
    locationImageView->addSubview(addressLabel);
}

void IMChatLocationBubbleView::setModel(const MessageModelPtr& m) {
    IMChatBaseBubbleView::setModel(m);
    addressLabel->setText(m ? m->address : std::string());
}

void IMChatLocationBubbleView::bubbleViewPressed(const GestureRecognizerPtr&) {
    routerEventWithName(this, kRouterEventLocationBubbleTapEventName, {model, {}, {}, {}});
}

Size IMChatLocationBubbleView::sizeThatFits(Size) const {
    double w = textMeasurer().measure(model ? model->address : "", Font::system(10), 130, 0, 0, false).width;
    // The text counts up to 130 points and the picture is at least 95 wide: an address of 110.3
    // gives 111 + 21 = 132, a short one 95 + 21 = 116.
    w = std::min(130.0, std::ceil(w));
    return {std::max(w, 95.0) + 21, 111};
}

void IMChatLocationBubbleView::layoutSubviews() {
    IMChatBaseBubbleView::layoutSubviews();
    Rect c = contentFrame();
    locationImageView->setFrame(c);
    // The label's 25 points hold two lines of the phone's 10-point font; this
    // font's lines are taller, so the label grows upwards to keep the second
    // line of a long address, its bottom where it was.
    const double height = std::max(25.0, std::ceil(2 * textMeasurer().lineHeight(addressLabel->font)));
    // The bottom stays 5 points above the picture's: with 14-point lines in a picture 95 high, the
    // label is 28 high and runs from 62 to 90.
    addressLabel->setFrame({5, c.height() - 5 - height, c.width() - 10, height});
}

#pragma once
// Draws view trees into images with Cairo and Pango: screenshots, the desktop
// window and the automation driver's "screenshot" all come through here.
// Views are drawn as they are: lay out first (layoutIfNeeded) when frames are
// still pending.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/media/Image.h"
#include "platform/media/ImageCodec.h"  // writePng
#include "platform/ui/Font.h"
#include "platform/ui/View.h"

namespace plat {

class Window;
class AlertBase;
class Label;

// The root in its own bounds (its frame position and transform ignored, its
// alpha and hidden flag honoured) on a transparent canvas of size points, at
// scale pixels per point. Null when the size is empty or absurdly large.
ImagePtr renderViewTree(const View& root, Size size, double scale = 1);

// A label's text as it is drawn in its bounds: the font after shrinking to
// fit, the size of the lines shown, and whether any of the text is left out
// (cut by an ellipsis, lines beyond the box, a line past its edge).
struct DrawnText {
    Font font;
    Size size;
    bool cut = false;
};
DrawnText drawnText(const Label& label);

// The window as a person sees it: laid out, over black, with its tree
// (presented screens are in it) and the alerts and sheets it shows on top.
// scale 0 means Screen::scale().
ImagePtr renderWindow(Window& window, double scale = 0);

// renderWindow's pixels written as a PNG file, made straight and deflated on
// a few threads.
enum class WindowPng { Written, NotDrawn, NotWritten };
WindowPng writeWindowPng(Window& window, const std::string& path, double scale = 0);

// A rectangle of a frame, in pixels.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelRect&) const = default;
};

// The window drawn into one kept frame, update after update. Each update
// walks the tree and notes for every view it would draw where it puts ink
// and all its drawing depends on (placement, alpha, order among its
// siblings, and what it shows: text, font, colours, picture, caret...);
// only where that differs from the last frame is drawn again, and nothing
// at all when nothing differs. The pixels equal renderWindow's.
class FrameRenderer {
public:
    static constexpr size_t kMaxDamageRects = 8;

    FrameRenderer();
    ~FrameRenderer();
    FrameRenderer(const FrameRenderer&) = delete;
    FrameRenderer& operator=(const FrameRenderer&) = delete;

    // Brings the frame up to date with the window (laid out first); false
    // when it cannot be drawn. scale 0 means Screen::scale().
    bool update(Window& window, double scale = 0);
    // What the last update drew again, at most kMaxDamageRects rectangles;
    // empty when nothing changed.
    const std::vector<PixelRect>& damage() const;
    // The frame as straight RGBA rows of pixelWidth() pixels; null before
    // the first update.
    const uint8_t* rgba() const;
    int pixelWidth() const;
    int pixelHeight() const;
    // A copy of the frame.
    ImagePtr image() const;
    // The next update draws the whole frame.
    void invalidate();

private:
    struct Kept;
    static void diff(Kept& k);
    std::unique_ptr<Kept> kept_;
};

// The button of a shown alert or sheet drawn under p (window points), or -1.
int alertButtonAt(const AlertBase& alert, Size screen, Point p);

}  // namespace plat

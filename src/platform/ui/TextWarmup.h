#pragma once
// The first screen's text, warmed on a thread at start. A run notes what its
// first frame measured and drew; the next run starts a thread that draws the
// same text once, so its glyphs are rendered before the main thread draws.
//
// The measures come back too, and the ink of each plain text box the first
// frame drew (the pixels its glyphs cover, where they were drawn). When the fonts, their configuration and the
// text libraries are as the last run found them (their files unchanged), the
// last run's measures are answered at once and the thread checks each of them
// afterwards; a measure found different is corrected, said on standard error
// and the list is dropped, so the next run measures everything afresh.
// Otherwise the thread measures the list first, ahead of the main thread.
// The inks are drawn instead of laying the text out again while the files
// hold; the thread draws each afresh and compares, and a different one stops
// them all (said on standard error, the list dropped, frames drawn anew).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

namespace plat {

class PangoTextMeasurer;

namespace textwarmup {

// Reads what the last run noted in file and, with background, starts the
// thread; notes this run's first frame either way. scale: the drawing scale.
void start(const std::string& file, double scale, PangoTextMeasurer* measurer, bool background);

// Called by the measurer and the renderer while noting.
bool noting();
void noteMeasure(std::string_view text, const Font& font, double maxWidth, int numberOfLines, double lineSpacing,
                 bool wordWrap, Size result);
void noteDraw(std::string_view text, const Font& font);

// A plain text box as the renderer draws it, and where: everything its ink
// depends on.
struct InkRequest {
    std::string text;
    Font font;
    Rect box;
    bool centerVertically = true;
    int numberOfLines = 1;
    int lineBreakMode = 0;
    int alignment = 0;
    bool shrinkToFit = false;
    double minimumScale = 0;
    double matrix[6] = {1, 0, 0, 1, 0, 0};  // user space to pixels: xx, yx, xy, yy, x0, y0
    int frameWidth = 0, frameHeight = 0;    // the pixels drawn into
};
std::string inkKey(const InkRequest& request);

// The coverage of a text's glyphs: width x height bytes (rows `stride`
// apart) placed at x, y of the frame; drawnSize is the font size the text
// was drawn at (smaller when shrunk to fit).
struct Ink {
    int x = 0, y = 0, width = 0, height = 0, stride = 0;
    double drawnSize = 0;
    std::vector<uint8_t> alpha;
    bool operator==(const Ink&) const = default;
};

// The last run's ink for a key, while its files hold (null otherwise).
std::shared_ptr<const Ink> lastInk(const std::string& key);
// Whether any of the last run's inks are in use.
bool hasInks();
void noteInk(const std::string& key, const Ink& ink);
// Bumped when inks in use were found wrong: frames kept must be drawn anew.
uint64_t inkGeneration();

// The first frame is drawn: stops noting and writes the file when this run's
// list differs from the one read.
void firstFrameDrawn();

// Waits for the thread (tests; exit).
void join();

// What the thread does, in its order, exposed for tests. When the files the
// measures depend on are as the file says, the last run's measures are
// answered (true) with the inks; the text without an ink is drawn; the
// inks are drawn afresh and compared (false: one differs, and none is used
// from then on); the answered measures are checked (false: one was wrong,
// and is corrected). Otherwise the list is measured before it is drawn.
bool answerLastMeasures();
void drawLastText(double scale);
bool checkLastInks();
bool checkLastMeasures();
void measureLastList();

// For tests: whether this run answered the last run's measures, and the text
// the file would get now.
bool answeredFromFile();
std::string notedText();

}  // namespace textwarmup
}  // namespace plat

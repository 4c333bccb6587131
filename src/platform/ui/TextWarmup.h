#pragma once
// The first screen's text, warmed on a thread at start. A run notes what its
// first frame measured and drew; the next run starts a thread that draws the
// same text once, so its glyphs are rendered before the main thread draws.
//
// The measures come back too. When the fonts, their configuration and the
// text libraries are as the last run found them (their files unchanged), the
// last run's measures are answered at once and the thread checks each of them
// afterwards; a measure found different is corrected, said on standard error
// and the list is dropped, so the next run measures everything afresh.
// Otherwise the thread measures the list first, ahead of the main thread.

#include <string>
#include <string_view>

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

// The first frame is drawn: stops noting and writes the file when this run's
// list differs from the one read.
void firstFrameDrawn();

// Waits for the thread (tests; exit).
void join();

// What the thread does, in its order, exposed for tests. When the files the
// measures depend on are as the file says, the last run's measures are
// answered (true); the text is drawn; the answered measures are checked
// (false: one was wrong, and is corrected). Otherwise the list is measured
// before it is drawn.
bool answerLastMeasures();
void drawLastText(double scale);
bool checkLastMeasures();
void measureLastList();

// For tests: whether this run answered the last run's measures, and the text
// the file would get now.
bool answeredFromFile();
std::string notedText();

}  // namespace textwarmup
}  // namespace plat

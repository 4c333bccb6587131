#pragma once
// The first screen's text, warmed on a thread at start. A run notes what its
// first frame measured and drew; the next run starts a thread that measures
// that list and draws its text once, while the main thread builds the
// screens, so measures and glyphs are mostly ready when asked for.
//
// Nothing is taken from the file but the list of what to warm: every measure
// and glyph is made afresh by Pango in this run, so a stale or damaged file
// costs time at most and never changes what is drawn. The list is used only
// while the program, the fonts, their configuration and the text libraries
// are as the run that wrote it found them (their files unchanged).

#include <string>
#include <string_view>

#include "platform/ui/Font.h"

namespace plat {

class PangoTextMeasurer;

namespace textwarmup {

// Reads what the last run noted in file and, with background, starts the
// thread; notes this run's first frame either way. scale: the drawing scale.
void start(const std::string& file, double scale, PangoTextMeasurer* measurer, bool background);

// Called by the measurer and the renderer while noting.
bool noting();
void noteMeasure(std::string_view text, const Font& font, double maxWidth, int numberOfLines, double lineSpacing,
                 bool wordWrap);
void noteDraw(std::string_view text, const Font& font);

// The first frame is drawn: stops noting and writes the file (owner-only)
// when this run's list differs from the one read.
void firstFrameDrawn();

// Waits for the thread (tests; exit).
void join();

// What the thread does, in its order, exposed for tests: whether the list
// read holds (its program, fonts and libraries are this run's), then its
// measures taken and its text drawn (each does nothing when it does not).
bool listHolds();
void measureLastList();
void drawLastText(double scale);

// For tests: how many of the list's measures and drawn texts this run has
// warmed, and the text the file would get now.
size_t warmed();
std::string notedText();

}  // namespace textwarmup
}  // namespace plat

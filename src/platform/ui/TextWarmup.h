#pragma once
// The first screen's text, warmed on a thread at start. A run notes what its
// first frame measured and drew; the next run measures and draws the same on a
// thread of its own while the screens are built, so the measures are
// remembered and the glyphs rendered before the main thread asks for them.
// Only the list of texts carries over: every size is measured afresh, so a
// list gone stale costs the thread its time and nothing else.

#include <string>
#include <string_view>

#include "platform/ui/Font.h"

namespace plat::textwarmup {

// Reads what the last run noted in file and starts replaying it on a thread
// (not on machines with two cores or fewer, where it would take the main
// thread's), and notes this run's first frame. scale: the drawing scale.
void start(const std::string& file, double scale);

// Called by the measurer and the renderer while noting.
bool noting();
void noteMeasure(std::string_view text, const Font& font, double maxWidth, int numberOfLines, double lineSpacing,
                 bool wordWrap);
void noteDraw(std::string_view text, const Font& font);

// The first frame is drawn: stops noting and writes the file when this run's
// list differs from the one read.
void firstFrameDrawn();

// Waits for the thread (tests; exit).
void join();

// The file's text for what was noted so far, and replaying such text on the
// calling thread; exposed for tests.
std::string notedText();
void replay(std::string_view text, double scale);

}  // namespace plat::textwarmup

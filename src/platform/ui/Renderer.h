#pragma once
// Draws view trees into images with Cairo and Pango: screenshots, the desktop
// window and the automation driver's "screenshot" all come through here.
// Views are drawn as they are: lay out first (layoutIfNeeded) when frames are
// still pending.

#include <string>

#include "platform/media/Image.h"
#include "platform/media/ImageCodec.h"  // writePng
#include "platform/ui/View.h"

namespace plat {

class Window;
class AlertBase;

// The root in its own bounds (its frame position and transform ignored, its
// alpha and hidden flag honoured) on a transparent canvas of size points, at
// scale pixels per point. Null when the size is empty or absurdly large.
ImagePtr renderViewTree(const View& root, Size size, double scale = 1);

// The window as a person sees it: laid out, over black, with its tree
// (presented screens are in it) and the alerts and sheets it shows on top.
// scale 0 means Screen::scale().
ImagePtr renderWindow(Window& window, double scale = 0);

// The button of a shown alert or sheet drawn under p (window points), or -1.
int alertButtonAt(const AlertBase& alert, Size screen, Point p);

}  // namespace plat

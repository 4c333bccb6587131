/*
 * Puts up a screen on which a picture is dragged and zoomed behind a fixed frame, then hands the
 * part inside the frame to a callback. All the geometry rests on two values: `origin_`, the screen
 * position of the picture's top left corner, and `scale_`, screen points per pixel of the upright
 * picture. Wheel, keys and touches change them through `zoom` and `movePicture`, which restore the
 * covering rule with `keepCovering` before `place` moves the view. `cropRect` runs the same
 * mapping backwards to find the pixels to cut. A large picture is shown from a smaller copy, which
 * the crop never uses.
 */
#include "platform/media/ImageCropper.h"

#include <algorithm>
#include <cmath>

#include "platform/http/ImageLoader.h"
#include "platform/media/ImageOps.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

namespace plat {

namespace {

// The cropper's screen: the wheel over it scales the picture rather than
// scrolling anything.
class CropperView : public View {
public:
    using View::View;
    std::string className() const override { return "ImageCropperView"; }
    bool takeWheel(Point p, double dx, double dy) override {
        // A purely sideways scroll is left untaken.
        if (dy == 0) return false;
        auto cropper = std::dynamic_pointer_cast<ImageCropperViewController>(viewController());
        // The exponent makes equal turns multiply equally: dy = -40 gives 1.15, and dy = 40 gives
        // 1/1.15, about 0.87, which undoes it. The picture point under the pointer stays put
        // unless a limit is met.
        if (!cropper) return false;
        // A notch away from the person (dy < 0) enlarges.
        cropper->zoom(std::pow(kWheelNotchZoom, -dy / kWheelNotch), p);
        return true;
    }
    static constexpr double kWheelNotch = 40;
    static constexpr double kWheelNotchZoom = 1.15;
};

// Every k x k block of pixels averaged into one: a large picture made small
// for the screen in one pass, holding no more than the result.
ImagePtr shrunk(const Image& image, int k) {
    const int sw = image.pixelWidth(), sh = image.pixelHeight();
    // Division rounds down, so leftover edge pixels are dropped: 1003 columns with k = 4 give 250,
    // and the last 3 are not read. A side shorter than k still gives one pixel.
    const int w = std::max(1, sw / k), h = std::max(1, sh / k);
    const auto& src = image.rgba();
    // A buffer too short for its stated size gives null, and `showPicture` then falls back to the
    // full picture.
    if (src.size() < size_t(sw) * sh * 4) return nullptr;
    std::vector<uint8_t> out(size_t(w) * h * 4);
    // Running sums for one output row only, so they must be cleared before each row.
    std::vector<uint32_t> sum(size_t(w) * 4);
    for (int y = 0; y < h; ++y) {
        std::fill(sum.begin(), sum.end(), 0);
        for (int dy = 0; dy < k; ++dy) {
            // When the picture is lower than k, its last row is read again to fill the block: 3
            // rows with k = 5 are read as 0, 1, 2, 2, 2.
            const uint8_t* row = src.data() + size_t(std::min(sh - 1, y * k + dy)) * sw * 4;
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = row + size_t(x) * k * 4;
                uint32_t* acc = sum.data() + size_t(x) * 4;
                for (int dx = 0; dx < k && x * k + dx < sw; ++dx, p += 4) {
                    // Colours weighted by their alpha, so clear pixels add no colour.
                    acc[0] += p[0] * p[3], acc[1] += p[1] * p[3], acc[2] += p[2] * p[3], acc[3] += p[3];
                }
            }
        }
        uint8_t* o = out.data() + size_t(y) * w * 4;
        for (int x = 0; x < w; ++x, o += 4) {
            const uint32_t* acc = sum.data() + size_t(x) * 4;
            const uint32_t a = acc[3];
            // Dividing by the alpha sum undoes the weighting, with half of it added to round. Two
            // opaque red and two clear pixels give (130050 + 255) / 510 = 255, still full red,
            // while alpha becomes (510 + 2) / 4 = 128.
            for (int c = 0; c < 3; ++c) o[c] = a ? uint8_t((acc[c] + a / 2) / a) : 0;
            o[3] = uint8_t((a + uint32_t(k * k) / 2) / uint32_t(k * k));
        }
    }
    return std::make_shared<Image>(w, h, std::move(out), image.scale());
}

std::shared_ptr<Button> barButton(const std::string& title, Rect frame, const std::string& id) {
    auto b = std::make_shared<Button>(frame);
    b->setTitle(title);
    b->setTitleColor(Color::white());
    b->setTitleColor(Color::white(0.6), StateHighlighted);
    b->titleLabel()->font = Font::system(17);
    b->accessibilityIdentifier = id;
    return b;
}

}  // namespace

// A limit that is not finite or not above 1 becomes 1, which leaves the picture movable but fixed
// at its covering size.
ImageCropperViewController::ImageCropperViewController(ImagePtr image, Rect cropFrame, double limitScaleRatio)
    : image_(std::move(image)),
      cropFrame_(cropFrame),
      limitScale_(std::isfinite(limitScaleRatio) && limitScaleRatio > 1 ? limitScaleRatio : 1) {
    upright_ = image_ ? fixOrientation(image_) : nullptr;
    // A picture without pixels counts as none, since `coverScale` divides by both sides.
    if (upright_ && (upright_->pixelWidth() <= 0 || upright_->pixelHeight() <= 0)) upright_ = nullptr;
    const bool finite = std::isfinite(cropFrame_.x()) && std::isfinite(cropFrame_.y()) &&
                        std::isfinite(cropFrame_.width()) && std::isfinite(cropFrame_.height());
    // An unusable frame becomes empty; `coverScale` then gives 1 and `finish` passes on a null
    // picture.
    if (!finite || !(cropFrame_.width() > 0 && cropFrame_.height() > 0)) cropFrame_ = Rect{};
    // At first the picture just covers the frame, centred on it.
    scale_ = coverScale();
    if (upright_) {
        origin_ = {cropFrame_.midX() - upright_->pixelWidth() * scale_ / 2,
                   cropFrame_.midY() - upright_->pixelHeight() * scale_ / 2};
    }
}

// The larger ratio wins so that both sides cover the frame. A 600 x 400 picture and a 300 x 300
// frame give max(0.5, 0.75) = 0.75, so the picture shows at 450 x 300.
double ImageCropperViewController::coverScale() const {
    if (!upright_ || cropFrame_.isEmpty()) return 1;
    return std::max(cropFrame_.width() / upright_->pixelWidth(), cropFrame_.height() / upright_->pixelHeight());
}

void ImageCropperViewController::loadView() { setView(std::make_shared<CropperView>(Screen::bounds())); }

void ImageCropperViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto root = view();
    const double W = root->bounds().width(), H = root->bounds().height();
    root->setBackgroundColor(Color::black());
    root->setClipsToBounds(true);

    pictureView = std::make_shared<ImageView>(Rect{});
    // Filling the frame whatever the image's own size lets the smaller copy replace the full
    // picture without changing any geometry.
    pictureView->setContentMode(ContentMode::ScaleToFill);
    pictureView->accessibilityIdentifier = "cropperPicture";
    root->addSubview(pictureView);
    showPicture();

    // The screen outside the frame is dimmed; the frame itself is outlined.
    const Rect f = cropFrame_;
    const Color dim = Color::white(0, 0.6);
    // Four strips: full width above and below, and only the frame's height at the sides, so that
    // no two overlap and dim twice. Strips with no area are skipped.
    for (Rect r : {Rect{0, 0, W, f.minY()}, Rect{0, f.maxY(), W, H - f.maxY()}, Rect{0, f.minY(), f.minX(), f.height()},
                   Rect{f.maxX(), f.minY(), W - f.maxX(), f.height()}}) {
        if (!(r.width() > 0 && r.height() > 0)) continue;
        auto shade = std::make_shared<View>(r);
        shade->setBackgroundColor(dim);
        shade->setUserInteractionEnabled(false);
        root->addSubview(shade);
    }
    auto outline = std::make_shared<View>(f);
    outline->setBorderWidth(1);
    outline->setBorderColor(Color::white());
    outline->setUserInteractionEnabled(false);
    outline->accessibilityIdentifier = "cropFrame";
    root->addSubview(outline);

    // The way out and the way on, at the foot of the screen.
    const double barHeight = 56;
    auto bar = std::make_shared<View>(Rect{0, H - barHeight, W, barHeight});
    bar->setBackgroundColor(Color::white(0.1, 0.85));
    cancelButton = barButton("取消", {8, 0, 80, barHeight}, "cropperCancel");
    doneButton = barButton("确定", {W - 88, 0, 80, barHeight}, "cropperDone");
    // The buttons are members of this controller, so a strong pointer in their handlers would make
    // it keep itself alive.
    std::weak_ptr<ViewController> weak = weak_from_this();
    cancelButton->addTarget(
        [weak](const ViewPtr&) {
            if (auto me = std::static_pointer_cast<ImageCropperViewController>(weak.lock())) me->performEscape();
        },
        TouchUpInside);
    doneButton->addTarget(
        [weak](const ViewPtr&) {
            auto me = std::static_pointer_cast<ImageCropperViewController>(weak.lock());
            // Told to no one, the cropper still goes rather than holding the screen.
            if (me && !me->finish()) me->dismissViewControllerAnimated(true);
        },
        TouchUpInside);
    bar->addSubview(cancelButton);
    bar->addSubview(doneButton);
    root->addSubview(bar);
    if (!upright_) {
        auto none = std::make_shared<Label>(Rect{20, f.midY() - 20, W - 40, 40});
        none->setText("无法显示这张图片");
        none->textColor = Color::white();
        none->textAlignment = TextAlignment::Center;
        root->addSubview(none);
    }
    // The picture view was made with an empty frame; this gives it the position worked out in the
    // constructor.
    place();
}

int ImageCropperViewController::shrinkFactor() const {
    if (!upright_) return 1;
    // Screen pixels a pixel of the picture takes at the largest scale; a
    // picture with several pixels to each of them is shown from a smaller copy.
    const double most = coverScale() * limitScale_ * std::max(1.0, Screen::scale());
    // Rounding down keeps at least one pixel of the copy per screen pixel at the largest zoom. A
    // 6000 x 4000 picture in a 300 x 300 frame covers at 0.075; with limit 2 and screen scale 2,
    // `most` is 0.3 and the factor 3. Below 0.5 the factor is at least 2.
    return most > 0 && most < 0.5 ? int(std::floor(1 / most)) : 1;
}

void ImageCropperViewController::showPicture() {
    const int k = shrinkFactor();
    if (k <= 1) {
        pictureView->setImage(upright_);
        return;
    }
    // Made off the main thread; the screen answers meanwhile, with a
    // spinner where the picture will be. The crop is always cut from the
    // picture itself.
    auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::WhiteLarge);
    spinner->setCenter(cropFrame_.center());
    spinner->setUserInteractionEnabled(false);
    spinner->startAnimating();
    view()->addSubview(spinner);
    std::weak_ptr<ViewController> weak = weak_from_this();
    std::weak_ptr<View> weakSpinner = spinner;
    // The task holds its own reference to the picture, so the pixels outlive the controller if the
    // screen is closed meanwhile. The controller and spinner are held weakly and checked when the
    // copy arrives.
    decodeOffMainThread([picture = upright_, k] { return shrunk(*picture, k); },
                        [weak, weakSpinner](ImagePtr small) {
                            auto me = std::static_pointer_cast<ImageCropperViewController>(weak.lock());
                            if (auto s = std::static_pointer_cast<ActivityIndicatorView>(weakSpinner.lock())) {
                                s->stopAnimating();
                                s->removeFromSuperview();
                            }
                            if (!me || !me->pictureView) return;
                            me->pictureView->setImage(small ? small : me->upright_);
                        });
}

Rect ImageCropperViewController::pictureFrame() const {
    if (!upright_) return {};
    return {origin_.x, origin_.y, upright_->pixelWidth() * scale_, upright_->pixelHeight() * scale_};
}

double ImageCropperViewController::zoomScale() const { return scale_ / coverScale(); }

// With a 300 x 300 frame at (10, 100) and a 600 x 400 picture at scale 0.75, the origin starts at
// (-65, 100). The left edge is (10 + 65) / 0.75 = 100 and the right (310 + 65) / 0.75 = 500,
// giving {100, 0, 400, 400}. Clamping absorbs rounding past the picture's edges.
Rect ImageCropperViewController::cropRect() const {
    if (!upright_ || cropFrame_.isEmpty()) return {};
    const int w = upright_->pixelWidth(), h = upright_->pixelHeight();
    auto px = [&](double screen, double origin, int most) {
        return std::clamp(static_cast<int>(std::lround((screen - origin) / scale_)), 0, most);
    };
    const int x0 = px(cropFrame_.minX(), origin_.x, w), x1 = px(cropFrame_.maxX(), origin_.x, w);
    const int y0 = px(cropFrame_.minY(), origin_.y, h), y1 = px(cropFrame_.maxY(), origin_.y, h);
    // At least one pixel, inside the picture.
    const int cw = std::max(1, x1 - x0), ch = std::max(1, y1 - y0);
    return {double(std::min(x0, w - cw)), double(std::min(y0, h - ch)), double(cw), double(ch)};
}

// The clamp needs its low bound no higher than its high one, which rests on `scale_` being at
// least `coverScale()`. A frame from x = 10 to 310 and a picture 450 wide let the origin range
// from -140 to 10.
void ImageCropperViewController::keepCovering() {
    if (!upright_) return;
    const double pw = upright_->pixelWidth() * scale_, ph = upright_->pixelHeight() * scale_;
    // The picture's edges stay outside the frame's.
    origin_.x = std::clamp(origin_.x, cropFrame_.maxX() - pw, cropFrame_.minX());
    origin_.y = std::clamp(origin_.y, cropFrame_.maxY() - ph, cropFrame_.minY());
}

void ImageCropperViewController::place() {
    if (pictureView) pictureView->setFrame(pictureFrame());
}

void ImageCropperViewController::movePicture(Point by) {
    if (!std::isfinite(by.x) || !std::isfinite(by.y)) return;
    origin_.x += by.x;
    origin_.y += by.y;
    keepCovering();
    place();
}

void ImageCropperViewController::zoom(double factor, Point around) {
    if (!upright_ || !(factor > 0) || !std::isfinite(factor) || !std::isfinite(around.x) || !std::isfinite(around.y))
        return;
    const double least = coverScale(), most = least * limitScale_;
    const double to = std::clamp(scale_ * factor, least, most);
    // The point of the picture under `around` stays there.
    const double k = to / scale_;
    origin_.x = around.x - (around.x - origin_.x) * k;
    origin_.y = around.y - (around.y - origin_.y) * k;
    scale_ = to;
    // Shrinking about a point off centre can pull an edge inside the frame, so the origin is
    // corrected before it is shown.
    keepCovering();
    place();
}

bool ImageCropperViewController::performKey(const std::string& name) {
    if (name == "+") zoom(kKeyZoomStep, cropFrame_.center());
    else if (name == "-") zoom(1 / kKeyZoomStep, cropFrame_.center());
    else return false;
    return true;
}

bool ImageCropperViewController::performEscape() {
    // Escape is "取消"; told to no one, the cropper still goes.
    if (!cancel()) dismissViewControllerAnimated(true);
    return true;
}

void ImageCropperViewController::touchesBegan(Point p) {
    dragging_ = true;
    lastTouch_ = p;
}

void ImageCropperViewController::touchesMoved(Point p) {
    if (!dragging_) return;
    movePicture({p.x - lastTouch_.x, p.y - lastTouch_.y});
    lastTouch_ = p;
}

void ImageCropperViewController::touchesEnded(Point p) {
    // The last step is applied before the drag ends, because `touchesMoved` ignores points once
    // `dragging_` is false.
    touchesMoved(p);
    dragging_ = false;
}

void ImageCropperViewController::touchesCancelled(Point) { dragging_ = false; }

// Gives false when no one is listening, and the caller then dismisses the screen. The callback
// gets null when there is no picture or frame.
bool ImageCropperViewController::finish() {
    if (!onFinish)
        return false;
    // The callback may drop the last outside reference to this controller; this one keeps it alive
    // until the call returns. `cancel` does the same.
    auto keep = shared_from_this();
    ImagePtr part = upright_ && !cropFrame_.isEmpty() ? cropped(*upright_, cropRect()) : nullptr;
    onFinish(*this, part);
    return true;
}

bool ImageCropperViewController::cancel() {
    if (!onCancel)
        return false;
    auto keep = shared_from_this();
    onCancel(*this);
    return true;
}

}  // namespace plat

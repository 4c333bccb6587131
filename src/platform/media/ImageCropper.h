#pragma once
// Stand-in for the outside image cropper: a presented screen showing one
// picture, upright, under the crop frame its caller gives, the rest of the
// screen dimmed. A drag moves the picture; the wheel and the + / - keys scale
// it between just covering the frame and the caller's scale limit, and the
// picture always covers the frame. "确定" gives the part of the picture
// inside the frame, in the picture's own pixels; "取消" (or Escape) gives
// nothing.

#include <functional>

#include "platform/media/Image.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"

namespace plat {

class ImageCropperViewController : public ViewController {
public:
    ImageCropperViewController(ImagePtr image, Rect cropFrame, double limitScaleRatio);
    std::string className() const override { return "ImageCropperViewController"; }

    const ImagePtr& originalImage() const { return image_; }
    Rect cropFrame() const { return cropFrame_; }
    double limitScaleRatio() const { return limitScale_; }

    std::function<void(ImageCropperViewController&, const ImagePtr& cropped)> onFinish;
    std::function<void(ImageCropperViewController&)> onCancel;

    // The person's side: "确定" and "取消".
    bool finish();
    bool cancel();

    void loadView() override;
    void viewDidLoad() override;
    bool performEscape() override;
    bool performKey(const std::string& name) override;
    void touchesBegan(Point p) override;
    void touchesMoved(Point p) override;
    void touchesEnded(Point p) override;
    void touchesCancelled(Point p) override;

    // Where the picture lies on the screen, in points.
    Rect pictureFrame() const;
    // The picture's scale against just covering the frame: 1 up to the limit.
    double zoomScale() const;
    // The part of the upright picture inside the frame, in its pixels.
    Rect cropRect() const;
    // Moves the picture by (dx, dy) points, as far as it still covers the frame.
    void movePicture(Point by);
    // Scales the picture by factor about a point of the screen, within
    // covering the frame and the limit.
    void zoom(double factor, Point around);
    // How much one + / - key scales the picture.
    static constexpr double kKeyZoomStep = 1.25;

    ImageViewPtr pictureView;
    std::shared_ptr<Button> cancelButton;
    std::shared_ptr<Button> doneButton;

private:
    double coverScale() const;
    // 1, or how many pixels of the picture each pixel of the copy shown holds.
    int shrinkFactor() const;
    void showPicture();
    void keepCovering();
    void place();

    ImagePtr image_;
    ImagePtr upright_;
    Rect cropFrame_;
    double limitScale_;
    // Points of the screen per pixel of the picture, and the picture's top left.
    double scale_ = 1;
    Point origin_;
    bool dragging_ = false;
    Point lastTouch_;
};

}  // namespace plat

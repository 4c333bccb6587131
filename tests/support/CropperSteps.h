#pragma once
// The image cropper worked as a person works it, for the screens that crop:
// a picture whose parts all differ, and the steps in front of the cropper
// (a drag, wheel notches, "确定") with the part of the picture they keep.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/automation/Driver.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImageCropper.h"
#include "platform/media/ImagePicker.h"
#include "platform/media/ImageOps.h"
#include "platform/ui/Window.h"
#include "support/TestServer.h"

namespace testsupport {

// A smooth w x h picture: red grows to the right, green downward, blue in
// diagonal bands, so a part cut from another place shows other colours.
inline plat::ImagePtr cropTestPicture(int w, int h) {
    std::vector<uint8_t> px(size_t(w) * h * 4, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = px.data() + (size_t(y) * w + x) * 4;
            p[0] = uint8_t(255 * x / std::max(1, w - 1));
            p[1] = uint8_t(255 * y / std::max(1, h - 1));
            p[2] = uint8_t(((x + y) / 64) % 2 ? 200 : 40);
        }
    return std::make_shared<plat::Image>(w, h, std::move(px));
}

// The mean difference of one channel between two pictures of one size; 255
// when their sizes differ.
inline double meanDifference(const plat::Image& a, const plat::Image& b) {
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) return 255;
    const auto &pa = a.rgba(), &pb = b.rgba();
    if (pa.size() != pb.size() || pa.empty()) return 255;
    double sum = 0;
    for (size_t i = 0; i < pa.size(); ++i) sum += std::abs(int(pa[i]) - int(pb[i]));
    return sum / double(pa.size());
}

// The picture sent as the file part of that name (a form field may share the name).
inline plat::ImagePtr uploadedPicture(const RecordedRequest& r, const std::string& name) {
    for (const auto& p : r.parts)
        if (p.name == name && !p.fileName.empty()) return plat::decodeImage(p.body);
    return nullptr;
}

struct CropMade {
    bool ok = false;
    std::string error;
    plat::Rect frame;  // the caller's crop frame
    plat::Rect kept;   // the part of the upright picture kept, in its pixels
    plat::ImagePtr part;  // that part, as "确定" hands it over
};

// In front of the cropper: drags the picture by `by` from the frame's middle,
// turns the wheel `notches` notches away from the person there, writes a
// screenshot named `shot` into $CROP_SHOTS when that is set, and taps "确定".
inline CropMade cropInFront(const std::shared_ptr<plat::Window>& window, const std::function<void(double)>& advance,
                            plat::Point by, int notches, const std::string& shot = {}) {
    CropMade made;
    plat::Driver driver(window);
    auto cropper = std::dynamic_pointer_cast<plat::ImageCropperViewController>(window->topPresentedViewController());
    // A photo library that lets the person edit frames its picture itself.
    if (auto picker = std::dynamic_pointer_cast<plat::ImagePickerController>(window->topPresentedViewController()))
        cropper = picker->framing();
    if (!cropper) {
        made.error = "no cropper in front";
        return made;
    }
    made.frame = cropper->cropFrame();
    const plat::Point middle = made.frame.center();
    auto dragged = driver.drag(middle, {middle.x + by.x, middle.y + by.y}, 0.3);
    if (!dragged.ok) {
        made.error = "drag: " + dragged.error;
        return made;
    }
    for (int i = 0; i < notches; ++i)
        if (auto r = driver.wheel(middle, 0, -40); !r.ok) {
            made.error = "wheel: " + r.error;
            return made;
        }
    if (const char* dir = std::getenv("CROP_SHOTS"); dir && !shot.empty()) driver.screenshot(std::string(dir) + "/" + shot + ".png");
    made.kept = cropper->cropRect();
    made.part = plat::cropped(*plat::fixOrientation(cropper->originalImage()), made.kept);
    auto done = driver.tap(plat::ViewQuery::text("确定"));
    if (!done.ok) {
        made.error = "确定: " + done.error;
        return made;
    }
    advance(1);
    made.ok = true;
    return made;
}

}  // namespace testsupport

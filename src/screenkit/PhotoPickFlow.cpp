/*
 * Takes one picture through a chain of controllers: the sheet's answer picks a source, the picker
 * returns a picture, the cropper opens on it, and the crop goes to the callback in the options.
 * Each step starts from the previous one's callback, and the flow holds the screen weakly between
 * them. The flow must be owned by a shared_ptr, since it hands itself out as the picker's
 * delegate.
 */
#include "screenkit/PhotoPickFlow.h"

#include "platform/media/ImageCodec.h"
#include "platform/media/ImageCropper.h"
#include "screenkit/ViewHelpers.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;

void PhotoPickFlow::sheetAnswered(ViewController& screen, ActionSheet& sheet, int index) {
    if (options_.choice == Choice::ByIndex) {
        if (index == 0) return present(screen, ImagePickerSourceType::Camera);
        if (index == 1) return present(screen, ImagePickerSourceType::PhotoLibrary);
        // An index other than 0 or 1 opens nothing, as does an unknown title below.
        return;
    }
    const std::string title = sheet.buttonTitleAtIndex(index);
    if (title == "直接拍照") return present(screen, ImagePickerSourceType::Camera);
    if (title == "从相册中选择") return present(screen, ImagePickerSourceType::PhotoLibrary);
}

void PhotoPickFlow::present(ViewController& screen, ImagePickerSourceType source) {
    if (source == ImagePickerSourceType::Camera && !ImagePickerController::isSourceTypeAvailable(source)) return;
    // Remembered here because the cropper is presented on this screen later, after the picker has
    // gone.
    screen_ = screen.weak_from_this();
    auto picker = std::make_shared<ImagePickerController>();
    picker->sourceType = source;
    picker->allowsEditing = false;
    picker->modalTransitionStyle = ModalTransitionStyle::CrossDissolve;
    picker->setDelegate(shared_from_this());
    screen.presentViewController(picker, true);
}

void PhotoPickFlow::imagePickerDidFinishPicking(ImagePickerController& picker, const PickedMedia& media) {
    auto upright = ImageHelpers::fixOrientation(media.originalImage);
    std::weak_ptr<PhotoPickFlow> weak = weak_from_this();
    // The cropper waits for the picker's dismissal to complete, as the same screen presents both
    // and can't show the second while the first is still up.
    picker.dismissViewControllerAnimated(true, [weak, upright] {
        if (auto me = weak.lock()) me->showCropper(upright);
    });
}

void PhotoPickFlow::showCropper(const ImagePtr& upright) {
    auto screen = screen_.lock();
    if (!screen || !upright) return;
    // The options must hold a cropFrame, as it is called unchecked; cropped may be left empty.
    auto cropper = std::make_shared<ImageCropperViewController>(upright, options_.cropFrame(), 3.0);
    std::weak_ptr<PhotoPickFlow> weak = weak_from_this();
    // Told only while the screen is still there.
    auto tell = [weak](const ImagePtr& image) {
        auto me = weak.lock();
        if (me && me->screen_.lock() && me->options_.cropped) me->options_.cropped(image);
    };
    if (options_.afterCropperGone) {
        // The cropper comes in as an argument rather than being captured, which would make it own
        // itself through its own handler.
        cropper->onFinish = [tell](ImageCropperViewController& c, const ImagePtr& image) {
            c.dismissViewControllerAnimated(true, [tell, image] { tell(image); });
        };
    } else {
        cropper->onFinish = [tell](ImageCropperViewController& c, const ImagePtr& image) {
            tell(image);
            c.dismissViewControllerAnimated(true);
        };
    }
    cropper->onCancel = [](ImageCropperViewController& c) { c.dismissViewControllerAnimated(true); };
    screen->presentViewController(cropper, true);
}

void PhotoPickFlow::imagePickerDidCancel(ImagePickerController& picker) {
    picker.dismissViewControllerAnimated(true);
}

std::optional<std::vector<uint8_t>> PhotoPickFlow::jpeg(const ImagePtr& image) {
    if (!image) return std::nullopt;
    return encodeJpeg(*image, YTBaseViewController::compressImage(image, 1024));
}

#include "platform/media/ImagePicker.h"

#include <algorithm>

#include "platform/media/ImageOps.h"

namespace plat {

namespace {
bool cameraAvailable = false;
}

bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType type) {
    return type != ImagePickerSourceType::Camera || cameraAvailable;
}

void ImagePickerController::setCameraAvailable(bool available) { cameraAvailable = available; }

ImagePtr ImagePickerController::squareCrop(const ImagePtr& image) {
    if (!image) return nullptr;
    // The crop frame works on what the person sees, so turn it upright first.
    ImagePtr upright = fixOrientation(image);
    if (!upright) return nullptr;
    int w = upright->pixelWidth(), h = upright->pixelHeight();
    int side = std::min(w, h);
    if (side <= 0) return nullptr;
    return cropped(*upright, Rect{double((w - side) / 2), double((h - side) / 2), double(side), double(side)});
}

bool ImagePickerController::pick(const ImagePtr& image) {
    auto d = delegate();
    if (!d || !image) return false;
    PickedMedia media;
    media.originalImage = image;
    if (allowsEditing) media.editedImage = squareCrop(image);
    d->imagePickerDidFinishPicking(*this, media);
    return true;
}

bool ImagePickerController::cancel() {
    auto d = delegate();
    if (!d) return false;
    d->imagePickerDidCancel(*this);
    return true;
}

}  // namespace plat

#pragma once
// Stand-in for the system's image picker: a screen that is presented, lets a
// person choose a picture (here handed in by a test or the driver) or cancel,
// and tells its delegate. With editing allowed, the chosen picture is also
// offered framed to the centred square, as the picker's crop frame would.

#include <memory>

#include "platform/media/Image.h"
#include "platform/ui/ViewController.h"

namespace plat {

enum class ImagePickerSourceType { PhotoLibrary, Camera, SavedPhotosAlbum };

struct PickedMedia {
    ImagePtr originalImage;
    ImagePtr editedImage;  // null unless editing was allowed
};

class ImagePickerController;

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void imagePickerDidFinishPicking(ImagePickerController& picker, const PickedMedia& media) {}
    virtual void imagePickerDidCancel(ImagePickerController& picker) {}
};

class ImagePickerController : public ViewController {
public:
    std::string className() const override { return "ImagePickerController"; }

    // No camera on this device unless a test says otherwise.
    static bool isSourceTypeAvailable(ImagePickerSourceType type);
    static void setCameraAvailable(bool available);

    ImagePickerSourceType sourceType = ImagePickerSourceType::PhotoLibrary;
    bool allowsEditing = false;

    void setDelegate(const std::shared_ptr<ImagePickerControllerDelegate>& d) { delegate_ = d; }
    std::shared_ptr<ImagePickerControllerDelegate> delegate() const { return delegate_.lock(); }

    // The person's side: choose this picture, or cancel. False without a
    // delegate to tell or without a picture.
    bool pick(const ImagePtr& image);
    bool cancel();

    // The centred square of the picture as shown upright (the crop frame's default).
    static ImagePtr squareCrop(const ImagePtr& image);

private:
    std::weak_ptr<ImagePickerControllerDelegate> delegate_;
};

}  // namespace plat

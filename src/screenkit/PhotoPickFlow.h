#pragma once
// Taking one picture for a screen: the source sheet's answer opens the camera
// or the library, the picked picture is set upright and cropped, and the crop
// goes to the screen. The screen owns the flow; the flow only watches it, so
// a screen closed meanwhile is simply not told.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/media/ImagePicker.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ViewController.h"

class PhotoPickFlow : public plat::ImagePickerControllerDelegate,
                      public std::enable_shared_from_this<PhotoPickFlow> {
public:
    // How the source sheet's answer is read: its first two buttons (camera,
    // library), or their titles "直接拍照" and "从相册中选择".
    enum class Choice { ByIndex, ByTitle };
    // Where the cropper frames the picture, asked as it opens.
    using CropFrame = std::function<plat::Rect()>;
    using Cropped = std::function<void(const plat::ImagePtr& image)>;

    struct Options {
        Choice choice = Choice::ByIndex;
        CropFrame cropFrame;
        Cropped cropped;
        // The crop is handed over once the cropper has gone, rather than
        // while it is still closing.
        bool afterCropperGone = false;
    };

    explicit PhotoPickFlow(Options options) : options_(std::move(options)) {}

    // The source sheet answered on the screen.
    void sheetAnswered(plat::ViewController& screen, plat::ActionSheet& sheet, int index);
    // Opens the picker on the screen; the camera only where there is one.
    void present(plat::ViewController& screen, plat::ImagePickerSourceType source);

    void imagePickerDidFinishPicking(plat::ImagePickerController& picker, const plat::PickedMedia& media) override;
    void imagePickerDidCancel(plat::ImagePickerController& picker) override;

    // The picture as JPEG bytes, compressed toward 1024 KB.
    static std::optional<std::vector<uint8_t>> jpeg(const plat::ImagePtr& image);

private:
    void showCropper(const plat::ImagePtr& upright);
    Options options_;
    std::weak_ptr<plat::ViewController> screen_;
};

#pragma once
// Stand-in for the system's image picker: a screen that is presented and
// looks like the phone's photo library (the pictures of the library folders
// as a grid, with "取消"), lets a person choose a picture or cancel, and tells
// its delegate. With editing allowed, the chosen picture is also offered
// framed to the centred square, as the picker's crop frame would.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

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
    // Chooses the picture in this file; false (and why) when it cannot be read.
    bool pickFile(const std::string& path, std::string& error);

    // Where the library's pictures come from, in order: the user's pictures
    // folder (XDG) and the sample pictures shipped in the resources, unless
    // set (tests). At most kMaxPictures are shown.
    static std::vector<std::string> libraryFolders();
    static void setLibraryFolders(std::vector<std::string> folders);
    static void resetLibraryFolders();
    static constexpr size_t kMaxPictures = 60;
    // The picture files shown, in grid order (read when the screen loads).
    const std::vector<std::string>& pictureFiles() const { return files_; }

    ~ImagePickerController() override;
    // The grid is shown at once, each cell a grey placeholder until its
    // thumbnail, decoded off the main thread, arrives.
    void viewDidLoad() override;

    // The centred square of the picture as shown upright (the crop frame's default).
    static ImagePtr squareCrop(const ImagePtr& image);
    // A grid cell's picture: the centred square of the file's picture at
    // kThumbnailPixels square, decoded no larger than that needs (the
    // decoders scale while they read); null when it cannot be read.
    static ImagePtr thumbnailOfFile(const std::string& path);
    static constexpr int kThumbnailPixels = 150;

private:
    void thumbnailTapped(const ViewPtr& sender);
    std::weak_ptr<ImagePickerControllerDelegate> delegate_;
    std::vector<std::string> files_;
    std::shared_ptr<std::atomic<bool>> closed_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace plat

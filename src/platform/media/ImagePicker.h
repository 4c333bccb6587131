#pragma once
// Stand-in for the system's image picker: a screen that is presented and
// looks like the phone's photo library (the pictures of the library folders
// as a grid, with "取消"), lets a person choose a picture or cancel, and tells
// its delegate. With editing allowed, the chosen picture first shows in a
// square frame the person moves and scales (the cropper), and the framed
// square is handed over with it; the frame's "取消" goes back to the grid.

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/media/Image.h"
#include "platform/ui/ViewController.h"

namespace plat {
class Button;
class ImageCropperViewController;
class ScrollView;
}  // namespace plat

namespace plat {

enum class ImagePickerSourceType { PhotoLibrary, Camera, SavedPhotosAlbum };

inline constexpr const char* kMediaTypeImage = "public.image";
inline constexpr const char* kMediaTypeMovie = "public.movie";

struct PickedMedia {
    std::string mediaType = kMediaTypeImage;
    ImagePtr originalImage;
    ImagePtr editedImage;  // null unless editing was allowed
    std::string mediaURL;  // a movie: a copy of it in a temporary folder, the receiver's to delete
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
    // What may be picked: still images unless movies are offered too.
    std::vector<std::string> mediaTypes{kMediaTypeImage};

    // Ends a movie the camera is recording. This device records none: a stop
    // is only counted, for tests to read.
    void stopVideoCapture() { ++videoCaptureStops_; }
    int videoCaptureStops() const { return videoCaptureStops_; }

    void setDelegate(const std::shared_ptr<ImagePickerControllerDelegate>& d) { delegate_ = d; }
    std::shared_ptr<ImagePickerControllerDelegate> delegate() const { return delegate_.lock(); }

    // The person's side: choose this picture, or cancel. False without a
    // delegate to tell or without a picture. With editing allowed the
    // picture opens in the square frame, and the delegate is told once the
    // person chooses there ("确定").
    bool pick(const ImagePtr& image);
    bool cancel();
    // Chooses the picture in this file; false (and why) when it cannot be read.
    bool pickFile(const std::string& path, std::string& error);
    // Chooses the movie in this file, handed over as a copy; false (and why)
    // when movies are not offered or the file cannot be copied.
    bool pickMovieFile(const std::string& path, std::string& error);

    // Where the library's pictures come from, in order: the user's pictures
    // folder (XDG) and the sample pictures shipped in the resources, unless
    // set (tests). Every picture there is shown.
    static std::vector<std::string> libraryFolders();
    static void setLibraryFolders(std::vector<std::string> folders);
    static void resetLibraryFolders();
    // The picture files shown, in grid order (read when the screen loads).
    const std::vector<std::string>& pictureFiles() const { return files_; }

    ~ImagePickerController() override;
    // The grid is shown at once, each cell a grey placeholder until its
    // thumbnail, decoded off the main thread, arrives. Only the cells in and
    // near view exist and hold a thumbnail, so a library of thousands costs
    // what a few screens of it do.
    void viewDidLoad() override;
    // Escape is the frame's "取消" while a picture is framed, else the library's.
    bool performEscape() override;
    // + and - scale the framed picture.
    bool performKey(const std::string& name) override;

    // The square frame in front, while a picture is being framed.
    std::shared_ptr<ImageCropperViewController> framing() const { return framing_; }
    // How far the framed picture may be enlarged beyond just covering the square.
    static constexpr double kFrameZoomLimit = 3.0;
    static constexpr const char* kFrameTitle = "移动和缩放";

    // The centred square of the picture as shown upright (the crop frame's default).
    static ImagePtr squareCrop(const ImagePtr& image);
    // A grid cell's picture: the centred square of the file's picture at
    // kThumbnailPixels square, decoded no larger than that needs (the
    // decoders scale while they read); null when it cannot be read.
    static ImagePtr thumbnailOfFile(const std::string& path);
    static constexpr int kThumbnailPixels = 150;
    // A tapped picture up to this size is decoded on the spot; a larger one
    // off the main thread, the library showing that it is reading meanwhile.
    static constexpr size_t kQuickPickBytes = size_t(1) << 20;
    static constexpr int kQuickPickPixels = 1024 * 1024;
    // Said when a tapped picture cannot be read.
    static constexpr const char* kUnreadableMessage = "无法读取这张图片";

    // What the grid holds now: cells made and thumbnails kept (both bounded
    // by the screens near the visible one), and whether a pick is being read.
    size_t cellsMade() const { return cells_.size() + spareCells_.size(); }
    size_t thumbnailsKept() const { return thumbnails_.size(); }
    bool isReadingPick() const { return pickRun_ != 0; }

private:
    int videoCaptureStops_ = 0;
    struct Range {
        size_t first = 0, end = 0;
        bool contains(size_t i) const { return i >= first && i < end; }
    };
    // The pictures whose rows come within `margin` points of the visible part.
    Range rangeAround(double margin) const;
    void layoutCells();
    void loadThumbnails();
    void thumbnailArrived(size_t index, const ImagePtr& image);
    void thumbnailTapped(const ViewPtr& sender);
    void readPick(size_t index);
    void pickRead(size_t index, const ImagePtr& original);
    // With editing: the picture in the square frame; without: straight to the delegate.
    void chosen(const ImagePtr& original);
    void showFrame(const ImagePtr& original);
    void framed(const ImagePtr& original, const ImagePtr& square);
    void closeFrame();
    void showReading(bool reading);
    void sayUnreadable();
    std::weak_ptr<ImagePickerControllerDelegate> delegate_;
    std::vector<std::string> files_;
    std::shared_ptr<ScrollView> grid_;
    std::shared_ptr<ImageCropperViewController> framing_;
    ViewPtr readingView_;
    double cellSide_ = 0;
    std::map<size_t, std::shared_ptr<Button>> cells_;  // by picture
    std::vector<std::shared_ptr<Button>> spareCells_;
    std::map<size_t, ImagePtr> thumbnails_;
    std::set<size_t> loading_, unreadable_;
    uint64_t pickRun_ = 0, lastPickRun_ = 0;  // 0: no pick being read
    std::shared_ptr<std::atomic<bool>> closed_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace plat

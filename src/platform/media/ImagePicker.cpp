/*
 * Shows the picture files of some folders as a scrolling grid and hands the chosen one to the
 * delegate. Loading the view lists the files once; after that each scroll runs layoutCells(),
 * which recycles buttons and starts a few thumbnail reads, and each arriving thumbnail starts the
 * next. A tapped picture is decoded at once when small, otherwise in the background, and both ways
 * meet in chosen(), which tells the delegate or first opens the square frame. Cells, thumbnails
 * and failures are keyed by position in files_, so that list must not change while the grid is in
 * use.
 */
#include "platform/media/ImagePicker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <optional>

#include "platform/foundation/AppDirs.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImageCropper.h"
#include "platform/media/ImageOps.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

namespace plat {

namespace {
// One flag for the whole process, shared by all pickers; false until setCameraAvailable() changes
// it.
bool cameraAvailable = false;

// No value means the usual folders; a value that is an empty list means no folders at all, and so
// an empty library.
std::optional<std::vector<std::string>>& folderOverride() {
    static std::optional<std::vector<std::string>> f;
    return f;
}

// The user's pictures folder: XDG_PICTURES_DIR of user-dirs.dirs, else ~/Pictures.
std::string picturesFolder() {
    const char* home = std::getenv("HOME");
    std::string h = home ? home : "";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string dirs = (config && *config ? std::string(config) : h + "/.config") + "/user-dirs.dirs";
    std::string text;
    // The result is not checked: when no lines come out, the loop below does not run and the
    // default folder is used.
    readFile(dirs, text, 64 * 1024);  // a short settings file, never a FIFO or device
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_PICTURES_DIR=";
        // rfind from position 0 is a starts-with test, which also passes over commented lines.
        if (line.rfind(key, 0) != 0) continue;
        std::string v = line.substr(key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        // Only a leading $HOME is expanded: "$HOME/Bilder" with home /home/a becomes
        // /home/a/Bilder.
        if (v.rfind("$HOME", 0) == 0) v = h + v.substr(5);
        // An empty or relative value is passed over and the search goes on, so the first absolute
        // path wins.
        if (!v.empty() && v.front() == '/') return v;
    }
    // Without HOME the answer is empty, which listPictures() skips.
    return h.empty() ? std::string() : h + "/Pictures";
}

bool isPictureName(const std::filesystem::path& p) {
    std::string ext = p.extension().string();
    // tolower is undefined for negative values, hence the unsigned char for bytes above 127 in a
    // name.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".jpg" || ext == ".jpeg" || ext == ".png";
}

// Keeps the folders in the order given and sorts within each one. Subfolders are not entered, and
// a folder named twice is listed twice.
std::vector<std::string> listPictures(const std::vector<std::string>& folders) {
    std::vector<std::string> out;
    for (const auto& folder : folders) {
        // The error_code forms keep a missing or unreadable folder from throwing; the files found
        // up to the error are still used.
        std::error_code ec;
        if (folder.empty() || !std::filesystem::is_directory(folder, ec)) continue;
        std::vector<std::string> here;
        for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
             it.increment(ec)) {
            if (it->is_regular_file(ec) && isPictureName(it->path())) here.push_back(it->path().string());
        }
        // Directory order is unspecified, so sorting is what gives a file the same place each time
        // the folder is listed.
        std::sort(here.begin(), here.end());
        for (auto& f : here) out.push_back(std::move(f));
    }
    return out;
}

// A picture file at most this large is read (the decoders' largest picture, stored plainly).
constexpr size_t kMaxPictureBytes = size_t(260) << 20;

constexpr int kPerRow = 4;
constexpr double kGap = 2, kBarHeight = 64;
// Thumbnails read at once: few, so a tapped picture waits behind few of them.
constexpr size_t kThumbnailsInFlight = 4;

// The grid: says when its content moves, so the cells follow.
class PhotoGridView : public ScrollView {
public:
    using ScrollView::ScrollView;
    std::function<void()> moved;

protected:
    void contentOffsetChanged() override {
        if (moved) moved();
    }
};

}  // namespace

std::vector<std::string> ImagePickerController::libraryFolders() {
    if (folderOverride()) return *folderOverride();
    return {picturesFolder(), resourcesDirectory() + "/sample_pictures"};
}

// Takes effect for pickers whose view loads afterwards; one already showing keeps the files it
// listed.
void ImagePickerController::setLibraryFolders(std::vector<std::string> folders) { folderOverride() = std::move(folders); }

// Brings the usual folders back, which setting an empty list would not do.
void ImagePickerController::resetLibraryFolders() { folderOverride().reset(); }

void ImagePickerController::viewDidLoad() {
    auto root = view();
    const double W = root->bounds().width(), H = root->bounds().height();
    root->setBackgroundColor(Color::white());
    // The library's bar: its title and the way out.
    auto bar = std::make_shared<View>(Rect{0, 0, W, kBarHeight});
    bar->setBackgroundColor(Color::rgb(247, 247, 247));
    auto title = std::make_shared<Label>(Rect{80, 20, W - 160, 44});
    title->setText("照片");
    title->font = Font::boldSystem(17);
    title->textAlignment = TextAlignment::Center;
    bar->addSubview(title);
    auto cancelButton = std::make_shared<Button>(Rect{W - 70, 20, 62, 44});
    cancelButton->setTitle(std::string("取消"));
    cancelButton->setTitleColor(Color::rgb(0, 122, 255));
    cancelButton->accessibilityIdentifier = "pickerCancel";
    // The closures live in views that this controller owns, so a strong pointer in them would form
    // a cycle and keep the picker alive for good.
    std::weak_ptr<ViewController> weak = weak_from_this();
    cancelButton->addTarget(
        [weak](const ViewPtr&) {
            if (auto me = std::static_pointer_cast<ImagePickerController>(weak.lock())) me->cancel();
        },
        TouchUpInside);
    bar->addSubview(cancelButton);
    auto line = std::make_shared<View>(Rect{0, kBarHeight - 0.5, W, 0.5});
    line->setBackgroundColor(Color::rgb(200, 200, 200));
    bar->addSubview(line);

    auto grid = std::make_shared<PhotoGridView>(Rect{0, kBarHeight, W, H - kBarHeight});
    grid->accessibilityIdentifier = "photoGrid";
    grid->alwaysBounceVertical = true;
    grid->moved = [weak] {
        if (auto me = std::static_pointer_cast<ImagePickerController>(weak.lock())) me->layoutCells();
    };
    grid_ = grid;
    files_ = listPictures(libraryFolders());
    // Four cells and five gaps fill the width: at 320 points a cell is (320 - 10) / 4 = 77.5.
    cellSide_ = (W - kGap * (kPerRow + 1)) / kPerRow;
    // Rounds up to whole rows: 9 files make 3 rows, and with cells of 77.5 a content height of 2 +
    // 3 x 79.5 = 240.5.
    const double rows = double((files_.size() + kPerRow - 1) / kPerRow);
    grid->setContentSize({W, kGap + rows * (cellSide_ + kGap)});
    if (files_.empty()) {
        auto none = std::make_shared<Label>(Rect{20, 120, W - 40, 60});
        none->setText("没有照片\n把照片放进图片文件夹后再来选择");
        none->numberOfLines = 0;
        none->textAlignment = TextAlignment::Center;
        none->textColor = Color::gray();
        grid->addSubview(none);
    }
    root->addSubview(grid);
    root->addSubview(bar);

    // Shown while a tapped picture is read: over the grid, so the bar's
    // "取消" still answers.
    auto reading = std::make_shared<View>(Rect{0, kBarHeight, W, H - kBarHeight});
    reading->accessibilityIdentifier = "pickerReading";
    reading->setBackgroundColor(Color::white(1, 0.75));
    auto box = std::make_shared<View>(Rect{(W - 160) / 2, (H - kBarHeight - 110) / 2, 160, 110});
    box->setBackgroundColor(Color::white(0, 0.7));
    box->setCornerRadius(10);
    auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::WhiteLarge);
    spinner->setFrame(Rect{(160 - 37) / 2.0, 20, 37, 37});
    spinner->setHidesWhenStopped(false);
    spinner->startAnimating();
    box->addSubview(spinner);
    auto words = std::make_shared<Label>(Rect{8, 68, 144, 24});
    words->setText("正在读取照片…");
    words->font = Font::system(15);
    words->textColor = Color::white();
    words->textAlignment = TextAlignment::Center;
    box->addSubview(words);
    reading->addSubview(box);
    reading->setHidden(true);
    root->addSubview(reading);
    readingView_ = reading;

    // Fills the first screen without waiting for a scroll. It has to come after grid_, files_ and
    // cellSide_ are set, since rangeAround() reads all three.
    layoutCells();
}

// Background work holds its own reference to this flag, so reads that have not begun when the
// picker goes return at once instead of decoding for no one.
ImagePickerController::~ImagePickerController() { *closed_ = true; }

// Gives the files whose rows touch the visible part widened by margin points on either side, as a
// half-open range of whole rows capped at the number of files.
ImagePickerController::Range ImagePickerController::rangeAround(double margin) const {
    Range r;
    if (!grid_ || files_.empty() || cellSide_ <= 0) return r;
    const double pitch = cellSide_ + kGap;
    const double top = grid_->contentOffset().y - margin, bottom = grid_->contentOffset().y + grid_->bounds().height() + margin;
    // With a pitch of 79.5, offset 200, height 400 and no margin, the rows run from floor(198 /
    // 79.5) = 2 up to ceil(598 / 79.5) = 8, so files 8 up to 32. The floor at 0 matters when the
    // grid bounces above its top: a negative value must not be converted to size_t.
    const double firstRow = std::max(0.0, std::floor((top - kGap) / pitch));
    const double endRow = std::max(0.0, std::ceil((bottom - kGap) / pitch));
    r.first = std::min(files_.size(), size_t(firstRow) * kPerRow);
    r.end = std::min(files_.size(), size_t(endRow) * kPerRow);
    return r;
}

// Brings the cells in line with the scroll position in three steps: park cells that left the
// range, drop far thumbnails, then give cells to files that came in. Parking comes first so that
// the last step can reuse those buttons.
void ImagePickerController::layoutCells() {
    if (!grid_) return;
    const double screen = grid_->bounds().height();
    // Cells for what is in view and a screen either way; thumbnails kept a
    // little further, so a short scroll back finds them.
    const Range near = rangeAround(screen), kept = rangeAround(2 * screen);
    for (auto it = cells_.begin(); it != cells_.end();) {
        if (near.contains(it->first)) {
            ++it;
            continue;
        }
        it->second->setHidden(true);
        // Letting go of the picture here matters for memory: a parked cell would otherwise keep a
        // thumbnail that the cache has dropped.
        it->second->setBackgroundImage(nullptr);
        it->second->accessibilityIdentifier.clear();
        // Tag 0 stands for no file, and thumbnailTapped() ignores it.
        it->second->setTag(0);
        spareCells_.push_back(it->second);
        it = cells_.erase(it);
    }
    for (auto it = thumbnails_.begin(); it != thumbnails_.end();)
        it = kept.contains(it->first) ? std::next(it) : thumbnails_.erase(it);
    for (size_t i = near.first; i < near.end; ++i) {
        // A cell already standing for this file needs nothing: its place depends on the index
        // alone, and a late thumbnail is set by thumbnailArrived().
        if (cells_.count(i)) continue;
        std::shared_ptr<Button> cell;
        if (!spareCells_.empty()) {
            cell = std::move(spareCells_.back());
            spareCells_.pop_back();
        } else {
            cell = std::make_shared<Button>(Rect{0, 0, cellSide_, cellSide_});
            cell->setBackgroundColor(Color::rgb(230, 230, 230));
            cell->setClipsToBounds(true);
            // The target is added once, when the button is made. A recycled button keeps it and
            // tells its file by the tag.
            cell->addTarget(this, &ImagePickerController::thumbnailTapped, TouchUpInside);
            grid_->addSubview(cell);
        }
        // Column is the remainder and row the quotient: with cells of 77.5, file 9 is in column 1
        // of row 2, at x 81.5 and y 161.
        cell->setFrame(Rect{kGap + double(i % kPerRow) * (cellSide_ + kGap),
                            kGap + double(i / kPerRow) * (cellSide_ + kGap), cellSide_, cellSide_});
        // Shifted by one so that file 0 differs from a parked cell.
        cell->setTag(int64_t(i) + 1);
        cell->accessibilityIdentifier = "photo" + std::to_string(i);
        auto thumb = thumbnails_.find(i);
        // Setting null matters as well: a recycled button must not show the picture of its former
        // file.
        cell->setBackgroundImage(thumb == thumbnails_.end() ? nullptr : thumb->second);
        cell->setHidden(false);
        cells_[i] = cell;
    }
    loadThumbnails();
}

// Tops the running reads up to kThumbnailsInFlight. It is called after each layout and each
// arrival, so it must be harmless when there is nothing to do.
void ImagePickerController::loadThumbnails() {
    if (!grid_ || loading_.size() >= kThumbnailsInFlight) return;
    // What is in view first, then the screens either way.
    const Range shown = rangeAround(0), near = rangeAround(grid_->bounds().height());
    // Skips what is already there, what failed before and what is being read, so a broken file is
    // not tried again at each scroll.
    auto wanted = [&](size_t i) { return !thumbnails_.count(i) && !unreadable_.count(i) && !loading_.count(i); };
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto start = [&](size_t i) {
        // Marked before the read starts: this both counts it against the limit and keeps the next
        // call from starting the same file twice.
        loading_.insert(i);
        // Large pictures take long to read: the grid answers touches meanwhile,
        // and each cell fills in as its thumbnail arrives.
        decodeOffMainThread(
            [path = files_[i], closed = closed_]() -> ImagePtr { return *closed ? nullptr : thumbnailOfFile(path); },
            [weak, i](ImagePtr image) {
                if (auto me = std::static_pointer_cast<ImagePickerController>(weak.lock())) me->thumbnailArrived(i, image);
            });
    };
    for (size_t i = shown.first; i < shown.end && loading_.size() < kThumbnailsInFlight; ++i)
        if (wanted(i)) start(i);
    // This range includes the visible files again; wanted() filters out those the first loop has
    // started.
    for (size_t i = near.first; i < near.end && loading_.size() < kThumbnailsInFlight; ++i)
        if (wanted(i)) start(i);
}

void ImagePickerController::thumbnailArrived(size_t index, const ImagePtr& image) {
    // Frees the slot first, so that the call at the end can start another read in its place.
    loading_.erase(index);
    if (!image) {
        // Remembered for taps too: thumbnailTapped() reports such a file without opening it.
        unreadable_.insert(index);
    } else if (rangeAround(2 * grid_->bounds().height()).contains(index)) {
        // Reached only while the file is still within the range layoutCells() keeps. A thumbnail
        // arriving after a long scroll is dropped, and wanted() lets it be read again on the way
        // back.
        thumbnails_[index] = image;
        // There may be no cell, since thumbnails are kept for a wider range than cells.
        if (auto cell = cells_.find(index); cell != cells_.end()) cell->second->setBackgroundImage(image);
    }
    loadThumbnails();
}

// Runs on a decoding thread and works from the path alone, touching nothing of the picker. Null at
// any step marks the file as unreadable.
ImagePtr ImagePickerController::thumbnailOfFile(const std::string& path) {
    std::string bytes;
    if (!readFile(path, bytes, kMaxPictureBytes)) return nullptr;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    int w = 0, h = 0;
    // The size is found before decoding, because the decoder is told below how far it may shrink
    // the picture.
    if (!imagePixelSize(data, bytes.size(), w, h)) return nullptr;
    // Twice the thumbnail across the shorter side, so the last scaling still
    // averages; the longer side follows the picture's proportions.
    const int across = 2 * kThumbnailPixels, shorter = std::min(w, h), longer = std::max(w, h);
    // The limit is on the longer side, so it is worked out from the shorter one: for 4000 x 3000
    // and an across of 400, ceil(4000 x 400 / 3000) = 534 leaves the shorter side at about 400. A
    // picture already small enough gets 0.
    const int maxSide = shorter > across ? int(std::ceil(double(longer) * across / shorter)) : 0;
    auto square = squareCrop(decodeImage(data, bytes.size(), 1, maxSide));
    return square ? scaledToPixels(*square, kThumbnailPixels, kThumbnailPixels) : nullptr;
}

void ImagePickerController::thumbnailTapped(const ViewPtr& sender) {
    // Refuses a parked cell's tag 0 and any tag beyond the list before it is turned into an index.
    if (!sender || sender->tag() < 1 || size_t(sender->tag()) > files_.size()) return;
    if (pickRun_ != 0) return;  // one picture at a time
    const size_t index = size_t(sender->tag()) - 1;
    if (unreadable_.count(index)) return sayUnreadable();
    if (!delegate()) return;
    // A small picture is read at once; anything else (large, or not a plain
    // file) on a decoding thread, so the window keeps answering.
    const std::string& path = files_[index];
    struct stat st{};
    // stat follows links, so S_ISREG judges the real target; opening a FIFO here could block the
    // window.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) <= kQuickPickBytes) {
        std::string bytes;
        int w = 0, h = 0;
        // Bytes alone are not enough, as a small file can unpack to a huge picture, so the pixels
        // are counted too, in 64 bits to keep the product from overflowing. If the read or the
        // size fails, control falls through to readPick(), which settles whether the file can be
        // read.
        if (readFile(path, bytes, kQuickPickBytes) &&
            imagePixelSize(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), w, h) &&
            int64_t(w) * h <= kQuickPickPixels) {
            auto image = decodeImage(bytes, 1);
            if (!image) {
                unreadable_.insert(index);
                return sayUnreadable();
            }
            chosen(image);
            return;
        }
    }
    readPick(index);
}

// Reads the file away from the main thread behind the waiting panel. While pickRun_ is not 0,
// further taps are ignored.
void ImagePickerController::readPick(size_t index) {
    // A fresh number for each read tells a late result from the current one. If read 1 is
    // cancelled and read 2 started, the result of 1 finds pickRun_ at 2 and is dropped.
    pickRun_ = ++lastPickRun_;
    showReading(true);
    std::weak_ptr<ViewController> weak = weak_from_this();
    decodeOffMainThread(
        [path = files_[index], closed = closed_]() -> ImagePtr {
            if (*closed) return nullptr;
            std::string bytes;
            if (!readFile(path, bytes, kMaxPictureBytes)) return nullptr;
            return decodeImage(bytes, 1);
        },
        [weak, index, run = pickRun_](ImagePtr image) {
            auto me = std::static_pointer_cast<ImagePickerController>(weak.lock());
            if (!me || me->pickRun_ != run) return;  // cancelled meanwhile
            me->pickRead(index, image);
        });
}

void ImagePickerController::pickRead(size_t index, const ImagePtr& original) {
    // Cleared before anything else, so that the grid takes taps again even when the picture turns
    // out to be unreadable.
    pickRun_ = 0;
    showReading(false);
    if (!original) {
        unreadable_.insert(index);
        return sayUnreadable();
    }
    // The delegate may have gone during the read; without this check the frame would open with no
    // one to receive its result.
    if (delegate()) chosen(original);
}

// Where both the quick and the slow read end. With allowsEditing the delegate hears nothing yet:
// framed() tells it once the square is chosen. Otherwise it is told now, with no edited picture
// set.
void ImagePickerController::chosen(const ImagePtr& original) {
    if (allowsEditing) return showFrame(original);
    auto d = delegate();
    if (!d) return;
    PickedMedia media;
    media.originalImage = original;
    d->imagePickerDidFinishPicking(*this, media);
}

void ImagePickerController::showFrame(const ImagePtr& original) {
    closeFrame();
    auto root = view();
    const Rect bounds = root->bounds();
    // The largest square the screen holds, in its middle, as the phone's frame.
    const double side = std::min(bounds.width(), bounds.height());
    // On a screen of 320 x 568 the side is 320 and the frame starts 124 points down.
    const Rect square{(bounds.width() - side) / 2, (bounds.height() - side) / 2, side, side};
    auto cropper = std::make_shared<ImageCropperViewController>(original, square, kFrameZoomLimit);
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The original is captured because the cropper hands back only the cut part, while the
    // delegate is given both.
    cropper->onFinish = [weak, original](ImageCropperViewController&, const ImagePtr& part) {
        if (auto me = std::static_pointer_cast<ImagePickerController>(weak.lock())) me->framed(original, part);
    };
    // Back to the library, where another picture may be chosen.
    cropper->onCancel = [weak](ImageCropperViewController&) {
        if (auto me = std::static_pointer_cast<ImagePickerController>(weak.lock())) me->closeFrame();
    };
    addChildViewController(cropper);
    auto shown = cropper->view();
    shown->setFrame(bounds);
    auto title = std::make_shared<Label>(Rect{0, 20, bounds.width(), 44});
    title->setText(kFrameTitle);
    title->font = Font::system(17);
    title->textColor = Color::white();
    title->textAlignment = TextAlignment::Center;
    // Lets a drag that starts on the title reach the cropper below it.
    title->setUserInteractionEnabled(false);
    shown->addSubview(title);
    root->addSubview(shown);
    framing_ = cropper;
}

void ImagePickerController::framed(const ImagePtr& original, const ImagePtr& square) {
    // The delegate may let go of the picker inside its callback; this reference keeps it alive for
    // the lines that follow.
    auto keep = shared_from_this();
    auto d = delegate();
    if (!d) return closeFrame();
    PickedMedia media;
    media.originalImage = original;
    // If the cropper gave no picture, the middle square of the original takes its place.
    media.editedImage = square ? square : squareCrop(original);
    d->imagePickerDidFinishPicking(*this, media);
    // The frame stays while the library closes; kept open, it shows the grid again.
    if (!isBeingDismissed()) closeFrame();
}

void ImagePickerController::closeFrame() {
    // Moved out first, so framing_ is already empty if the removals below lead back here, and the
    // cropper lives until the end of the function. Calling this with no frame open does nothing.
    auto cropper = std::move(framing_);
    framing_.reset();
    if (!cropper) return;
    // Asking for the view could load it just to take it away, so it is checked first.
    if (cropper->isViewLoaded()) cropper->view()->removeFromSuperview();
    cropper->removeFromParentViewController();
}

// Escape goes back one step at a time: from the frame to the grid, and from the grid out of the
// picker. It counts as handled even if cancel() finds no delegate.
bool ImagePickerController::performEscape() {
    if (framing_) return framing_->performEscape();
    cancel();
    return true;
}

// The grid has no keys of its own; without a frame the key is reported as not handled.
bool ImagePickerController::performKey(const std::string& name) { return framing_ && framing_->performKey(name); }

void ImagePickerController::showReading(bool reading) {
    if (!readingView_) return;
    readingView_->setHidden(!reading);
    // The panel covers the grid alone, and so does this switch; the bar is a separate view and
    // keeps taking touches.
    if (grid_) grid_->setUserInteractionEnabled(!reading);
}

void ImagePickerController::sayUnreadable() {
    auto alert = std::make_shared<AlertView>(kUnreadableMessage, "这个文件不是能打开的照片，请选择别的照片", nullptr,
                                             std::string("好"));
    alert->show();
}

// Chooses a file by path, as a tap would, but loads it on the calling thread whatever its size.
// error is written only when the result is false. True means the picture was accepted: with
// allowsEditing the frame has just opened and the delegate has yet to be told.
bool ImagePickerController::pickFile(const std::string& path, std::string& error) {
    auto image = loadImageFile(path, 1);
    if (!image) {
        error = "cannot read a picture from " + path;
        return false;
    }
    if (!delegate()) {
        error = "the picker has no delegate";
        return false;
    }
    // pick() refuses this as well; it is tested here to give a message that says what to do.
    if (framing_) {
        error = "a picture is being framed: choose it there (\"确定\") or go back (\"取消\")";
        return false;
    }
    return pick(image);
}

bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType type) {
    // Only the camera can be missing; the other sources always count as available.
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
    // A 4000 x 3000 picture gives a side of 3000 starting at x = 500. The halves are whole
    // numbers, so of an odd remainder of 5 pixels, 2 are cut on the left and 3 on the right.
    return cropped(*upright, Rect{double((w - side) / 2), double((h - side) / 2), double(side), double(side)});
}

bool ImagePickerController::pick(const ImagePtr& image) {
    auto d = delegate();
    if (!d || !image) return false;
    if (framing_) return false;  // one picture at a time
    chosen(image);
    return true;
}

// Hands a copy of the movie to the delegate without any framing step. Each check fills error and
// returns before the delegate hears anything.
bool ImagePickerController::pickMovieFile(const std::string& path, std::string& error) {
    auto d = delegate();
    if (!d) {
        error = "no one to tell";
        return false;
    }
    if (std::find(mediaTypes.begin(), mediaTypes.end(), kMediaTypeMovie) == mediaTypes.end()) {
        error = "this picker offers no movies";
        return false;
    }
    std::string bytes;
    std::string folder = AppDirs::caches() + "/picked-movies";
    // The whole movie is held in memory for the copy, so it is limited to 512 MiB. The folder is
    // made only after the read succeeded.
    if (!readFile(path, bytes, size_t(512) << 20) || !makeDirectories(folder)) {
        error = "the movie cannot be read";
        return false;
    }
    // Shared by all pickers and counted atomically; together with the process id it keeps running
    // processes and repeated picks from using the same name.
    static std::atomic<unsigned> serial{0};
    // The system hands over a QuickTime movie of its own naming.
    std::string copy = folder + "/movie-" + std::to_string(::getpid()) + "-" + std::to_string(++serial) + ".MOV";
    if (!writeFileAtomically(copy, bytes)) {
        error = "the movie cannot be copied";
        return false;
    }
    PickedMedia media;
    media.mediaType = kMediaTypeMovie;
    // The delegate gets the path of the copy, so it does not depend on the chosen file staying
    // where it is.
    media.mediaURL = copy;
    d->imagePickerDidFinishPicking(*this, media);
    return true;
}

// Does nothing and returns false without a delegate, so the frame and a running read are then left
// as they are.
bool ImagePickerController::cancel() {
    auto d = delegate();
    if (!d) return false;
    // A picture still being read is dropped.
    pickRun_ = 0;
    showReading(false);
    closeFrame();
    // Told last, when the panel and the frame are already gone, so the delegate finds the picker
    // at rest.
    d->imagePickerDidCancel(*this);
    return true;
}

}  // namespace plat

#include "platform/media/ImagePicker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/foundation/AppDirs.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImageOps.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

namespace plat {

namespace {
bool cameraAvailable = false;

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
    std::ifstream in(dirs);
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_PICTURES_DIR=";
        if (line.rfind(key, 0) != 0) continue;
        std::string v = line.substr(key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        if (v.rfind("$HOME", 0) == 0) v = h + v.substr(5);
        if (!v.empty() && v.front() == '/') return v;
    }
    return h.empty() ? std::string() : h + "/Pictures";
}

bool isPictureName(const std::filesystem::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".jpg" || ext == ".jpeg" || ext == ".png";
}

std::vector<std::string> listPictures(const std::vector<std::string>& folders, size_t max) {
    std::vector<std::string> out;
    for (const auto& folder : folders) {
        std::error_code ec;
        if (folder.empty() || !std::filesystem::is_directory(folder, ec)) continue;
        std::vector<std::string> here;
        for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
             it.increment(ec)) {
            if (it->is_regular_file(ec) && isPictureName(it->path())) here.push_back(it->path().string());
        }
        std::sort(here.begin(), here.end());
        for (auto& f : here) {
            if (out.size() >= max) return out;
            out.push_back(std::move(f));
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> ImagePickerController::libraryFolders() {
    if (folderOverride()) return *folderOverride();
    return {picturesFolder(), resourcesDirectory() + "/sample_pictures"};
}

void ImagePickerController::setLibraryFolders(std::vector<std::string> folders) { folderOverride() = std::move(folders); }

void ImagePickerController::resetLibraryFolders() { folderOverride().reset(); }

void ImagePickerController::viewDidLoad() {
    auto root = view();
    const double W = root->bounds().width(), H = root->bounds().height();
    root->setBackgroundColor(Color::white());
    // The library's bar: its title and the way out.
    auto bar = std::make_shared<View>(Rect{0, 0, W, 64});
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
    std::weak_ptr<ViewController> weak = weak_from_this();
    cancelButton->addTarget(
        [weak](const ViewPtr&) {
            if (auto me = std::static_pointer_cast<ImagePickerController>(weak.lock())) me->cancel();
        },
        TouchUpInside);
    bar->addSubview(cancelButton);
    auto line = std::make_shared<View>(Rect{0, 63.5, W, 0.5});
    line->setBackgroundColor(Color::rgb(200, 200, 200));
    bar->addSubview(line);

    auto grid = std::make_shared<ScrollView>(Rect{0, 64, W, H - 64});
    grid->accessibilityIdentifier = "photoGrid";
    grid->alwaysBounceVertical = true;
    files_ = listPictures(libraryFolders(), kMaxPictures);
    const int perRow = 4;
    const double gap = 2, side = (W - gap * (perRow + 1)) / perRow;
    for (size_t i = 0; i < files_.size(); ++i) {
        auto thumb = std::make_shared<Button>(
            Rect{gap + double(i % perRow) * (side + gap), gap + double(i / perRow) * (side + gap), side, side});
        thumb->setTag(int64_t(i) + 1);
        thumb->accessibilityIdentifier = "photo" + std::to_string(i);
        thumb->setBackgroundColor(Color::rgb(230, 230, 230));
        thumb->setClipsToBounds(true);
        thumb->addTarget(this, &ImagePickerController::thumbnailTapped, TouchUpInside);
        grid->addSubview(thumb);
        // Large pictures take long to read: the grid answers touches meanwhile,
        // and each cell fills in as its thumbnail arrives.
        std::weak_ptr<Button> cell = thumb;
        decodeOffMainThread(
            [path = files_[i], closed = closed_]() -> ImagePtr { return *closed ? nullptr : thumbnailOfFile(path); },
            [cell](ImagePtr image) {
                if (auto c = cell.lock(); c && image) c->setBackgroundImage(image);
            });
    }
    const double rows = double((files_.size() + perRow - 1) / perRow);
    grid->setContentSize({W, gap + rows * (side + gap)});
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
}

ImagePickerController::~ImagePickerController() { *closed_ = true; }

ImagePtr ImagePickerController::thumbnailOfFile(const std::string& path) {
    std::string bytes;
    if (!readFile(path, bytes)) return nullptr;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    int w = 0, h = 0;
    if (!imagePixelSize(data, bytes.size(), w, h)) return nullptr;
    // Twice the thumbnail across the shorter side, so the last scaling still
    // averages; the longer side follows the picture's proportions.
    const int across = 2 * kThumbnailPixels, shorter = std::min(w, h), longer = std::max(w, h);
    const int maxSide = shorter > across ? int(std::ceil(double(longer) * across / shorter)) : 0;
    auto square = squareCrop(decodeImage(data, bytes.size(), 1, maxSide));
    return square ? scaledToPixels(*square, kThumbnailPixels, kThumbnailPixels) : nullptr;
}

void ImagePickerController::thumbnailTapped(const ViewPtr& sender) {
    if (!sender || sender->tag() < 1 || size_t(sender->tag()) > files_.size()) return;
    std::string error;
    pickFile(files_[size_t(sender->tag()) - 1], error);
}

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
    return pick(image);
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

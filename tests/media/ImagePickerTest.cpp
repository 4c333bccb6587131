// The image picker stand-in: sources, the square crop frame, pick and cancel,
// and a library of large pictures that answers at once.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/automation/Driver.h"
#include "platform/foundation/AppDirs.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImageCropper.h"
#include "platform/media/ImageOps.h"
#include "platform/media/ImagePicker.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Control.h"
#include "platform/ui/ScrollView.h"
#include "support/TempDir.h"
#include "ui/UiFixture.h"

using namespace plat;

namespace {

struct Recorder : ImagePickerControllerDelegate {
    PickedMedia media;
    int picks = 0, cancels = 0;
    void imagePickerDidFinishPicking(ImagePickerController&, const PickedMedia& m) override {
        media = m;
        ++picks;
    }
    void imagePickerDidCancel(ImagePickerController&) override { ++cancels; }
};

TEST(ImagePicker, CameraOnlyWhenSaidAvailable) {
    ImagePickerController::setCameraAvailable(false);
    EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera));
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::PhotoLibrary));
    ImagePickerController::setCameraAvailable(true);
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera));
    ImagePickerController::setCameraAvailable(false);
}

TEST(ImagePicker, EditingOffersTheCentredSquareOfTheUprightPicture) {
    // 6 x 4 stored, turned a quarter: 4 wide and 6 high as seen.
    std::vector<uint8_t> px(6 * 4 * 4, 255);
    auto img = std::make_shared<Image>(6, 4, px, 1, ImageOrientation::Right);
    auto square = ImagePickerController::squareCrop(img);
    ASSERT_TRUE(square);
    EXPECT_EQ(square->pixelWidth(), 4);
    EXPECT_EQ(square->pixelHeight(), 4);
    EXPECT_EQ(square->orientation(), ImageOrientation::Up);
    EXPECT_FALSE(ImagePickerController::squareCrop(nullptr));
}

TEST(ImagePicker, PickAndCancelTellTheDelegate) {
    auto picker = std::make_shared<ImagePickerController>();
    auto d = std::make_shared<Recorder>();
    auto img = Image::solid(30, 10, 1, 2, 3);
    EXPECT_FALSE(picker->pick(img));  // nobody to tell
    picker->setDelegate(d);
    EXPECT_FALSE(picker->pick(nullptr));
    EXPECT_TRUE(picker->pick(img));
    EXPECT_EQ(d->media.originalImage, img);
    EXPECT_FALSE(d->media.editedImage);
    // With editing the picture waits in the square frame until chosen there.
    picker->allowsEditing = true;
    EXPECT_TRUE(picker->pick(img));
    EXPECT_EQ(d->picks, 1);
    ASSERT_TRUE(picker->framing());
    EXPECT_FALSE(picker->pick(img)) << "one picture at a time";
    ASSERT_TRUE(picker->framing()->finish());
    EXPECT_EQ(d->picks, 2);
    EXPECT_EQ(d->media.originalImage, img);
    ASSERT_TRUE(d->media.editedImage);
    EXPECT_EQ(d->media.editedImage->pixelWidth(), 10);
    EXPECT_EQ(d->media.editedImage->pixelHeight(), 10);
    EXPECT_FALSE(picker->framing()) << "kept open, the library shows again";
    EXPECT_TRUE(picker->cancel());
    EXPECT_EQ(d->picks, 2);
    EXPECT_EQ(d->cancels, 1);
}

// Three upright bands, red, green and blue, across a w x h picture.
ImagePtr bands(int w, int h) {
    std::vector<uint8_t> px(size_t(w) * h * 4, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = px.data() + (size_t(y) * w + x) * 4;
            const int band = x * 3 / w;
            p[0] = band == 0 ? 220 : 20, p[1] = band == 1 ? 200 : 30, p[2] = band == 2 ? 210 : 40;
        }
    return std::make_shared<Image>(w, h, std::move(px));
}

// How far two pictures of one size are apart: the mean difference of a channel.
double meanDifference(const Image& a, const Image& b) {
    const auto &pa = a.rgba(), &pb = b.rgba();
    if (pa.size() != pb.size() || pa.empty()) return 255;
    double sum = 0;
    for (size_t i = 0; i < pa.size(); ++i) sum += std::abs(int(pa[i]) - int(pb[i]));
    return sum / double(pa.size());
}

class PhotoLibrary : public uitest::UiFixture {
protected:
    void TearDown() override {
        plat::RunLoop::main().waitIdle(30);  // no thumbnail left on its way
        ImagePickerController::resetLibraryFolders();
        UiFixture::TearDown();
    }
    testsupport::TempDir pictures;
};

// Large pictures are read off the main thread: the grid shows and takes a tap
// before any is decoded, and each cell then gets the thumbnail it always had.
TEST_F(PhotoLibrary, LargePicturesLeaveTheGridAnsweringAndFillInAsTheyArrive) {
    struct Picture {
        std::string name;
        int w, h;
    } files[] = {{"a-wide.jpg", 3600, 900}, {"b-square.png", 1500, 1500}, {"c-photo.jpg", 2400, 1800},
                 {"d-tall.jpeg", 700, 2100}, {"e-small.png", 120, 90}};
    for (const auto& f : files) {
        const std::string path = pictures.path() + "/" + f.name;
        ASSERT_TRUE(f.name.find(".png") != std::string::npos ? writePng(*bands(f.w, f.h), path)
                                                            : writeJpeg(*bands(f.w, f.h), path, 0.9));
    }
    ImagePickerController::setLibraryFolders({pictures.path()});
    auto picker = std::make_shared<ImagePickerController>();
    auto chosen = std::make_shared<Recorder>();
    picker->setDelegate(chosen);
    window->setRootViewController(picker);
    window->layoutAll();
    Driver driver;
    ASSERT_TRUE(driver.find(ViewQuery::id("photoGrid")));
    ASSERT_EQ(picker->pictureFiles().size(), std::size(files));
    auto cell = [&](size_t i) { return std::dynamic_pointer_cast<Button>(driver.find(ViewQuery::id("photo" + std::to_string(i)))); };
    for (size_t i = 0; i < std::size(files); ++i) {
        ASSERT_TRUE(cell(i)) << i;
        EXPECT_FALSE(cell(i)->currentBackgroundImage()) << "a grey placeholder first: " << files[i].name;
    }

    // A tap is answered now, before any thumbnail is in: the large picture
    // is read off the main thread, the library saying it is reading.
    auto tapped = driver.tap(ViewQuery::id("photo1"));
    ASSERT_TRUE(tapped.ok) << tapped.error;
    EXPECT_EQ(chosen->picks, 0);
    EXPECT_TRUE(picker->isReadingPick());
    auto reading = driver.find(ViewQuery::id("pickerReading"));
    ASSERT_TRUE(reading);
    EXPECT_FALSE(reading->isHidden());
    EXPECT_TRUE(driver.find(ViewQuery::text("正在读取照片…")));
    EXPECT_FALSE(cell(0)->currentBackgroundImage());
    // Another tap meanwhile picks nothing more.
    driver.tap(ViewQuery::id("photo4"));
    ASSERT_TRUE(plat::RunLoop::main().waitIdle(60));
    ASSERT_EQ(chosen->picks, 1);
    ASSERT_TRUE(chosen->media.originalImage);
    EXPECT_EQ(chosen->media.originalImage->pixelWidth(), 1500);
    EXPECT_FALSE(chosen->media.editedImage);
    EXPECT_TRUE(reading->isHidden());
    EXPECT_FALSE(picker->isReadingPick());

    // Once decoded, each cell shows the centred square it showed when the
    // whole picture was decoded on the spot.
    for (size_t i = 0; i < std::size(files); ++i) {
        SCOPED_TRACE(files[i].name);
        auto thumb = cell(i)->currentBackgroundImage();
        ASSERT_TRUE(thumb);
        EXPECT_EQ(thumb->pixelWidth(), ImagePickerController::kThumbnailPixels);
        EXPECT_EQ(thumb->pixelHeight(), ImagePickerController::kThumbnailPixels);
        auto whole = ImagePickerController::squareCrop(loadImageFile(picker->pictureFiles()[i], 1));
        ASSERT_TRUE(whole);
        EXPECT_LT(meanDifference(*thumb, *scaledToPixels(*whole, 150, 150)), 6.0);
    }
    // The wide picture's square is its green middle band.
    auto wide = cell(0)->currentBackgroundImage();
    const uint8_t* corner = wide->rgba().data();
    EXPECT_GT(corner[1], 150);
    EXPECT_LT(corner[0], 80);
}

// A picture that cannot be read keeps its placeholder; the rest fill in.
TEST_F(PhotoLibrary, AnUnreadablePictureKeepsItsPlaceholder) {
    ASSERT_TRUE(writeFileAtomically(pictures.path() + "/a-broken.jpg", std::string("\xFF\xD8\xFF\xE0 cut", 8)));
    ASSERT_TRUE(writeJpeg(*bands(900, 600), pictures.path() + "/b-fine.jpg", 0.9));
    ImagePickerController::setLibraryFolders({pictures.path()});
    auto picker = std::make_shared<ImagePickerController>();
    window->setRootViewController(picker);
    window->layoutAll();
    ASSERT_TRUE(plat::RunLoop::main().waitIdle(30));
    Driver driver;
    auto broken = std::dynamic_pointer_cast<Button>(driver.find(ViewQuery::id("photo0")));
    auto fine = std::dynamic_pointer_cast<Button>(driver.find(ViewQuery::id("photo1")));
    ASSERT_TRUE(broken && fine);
    EXPECT_FALSE(broken->currentBackgroundImage());
    EXPECT_TRUE(fine->currentBackgroundImage());
    EXPECT_FALSE(ImagePickerController::thumbnailOfFile(pictures.path() + "/a-broken.jpg"));
    EXPECT_FALSE(ImagePickerController::thumbnailOfFile(pictures.path() + "/none.jpg"));
}

// A picked picture read off the main thread opens in the square frame when
// editing is allowed; "取消" meanwhile drops it.
TEST_F(PhotoLibrary, ALargePickKeepsTheWindowAnsweringAndCancelDropsIt) {
    ASSERT_TRUE(writeJpeg(*bands(1800, 1200), pictures.path() + "/a.jpg", 0.9));
    ImagePickerController::setLibraryFolders({pictures.path()});
    auto picker = std::make_shared<ImagePickerController>();
    picker->allowsEditing = true;
    auto chosen = std::make_shared<Recorder>();
    picker->setDelegate(chosen);
    window->setRootViewController(picker);
    window->layoutAll();
    Driver driver;
    ASSERT_TRUE(driver.tap(ViewQuery::id("photo0")).ok);
    EXPECT_TRUE(picker->isReadingPick());
    auto reading = driver.find(ViewQuery::id("pickerReading"));
    ASSERT_TRUE(reading);
    ASSERT_TRUE(driver.tap(ViewQuery::id("pickerCancel")).ok);
    EXPECT_EQ(chosen->cancels, 1);
    ASSERT_TRUE(plat::RunLoop::main().waitIdle(60));
    EXPECT_EQ(chosen->picks, 0) << "a cancelled pick is dropped";
    EXPECT_TRUE(reading->isHidden());

    ASSERT_TRUE(driver.tap(ViewQuery::id("photo0")).ok);
    ASSERT_TRUE(plat::RunLoop::main().waitIdle(60));
    EXPECT_EQ(chosen->picks, 0);
    ASSERT_TRUE(picker->framing());
    ASSERT_TRUE(driver.tap(ViewQuery::id("cropperDone")).ok);
    ASSERT_EQ(chosen->picks, 1);
    ASSERT_TRUE(chosen->media.editedImage);
    EXPECT_EQ(chosen->media.editedImage->pixelWidth(), 1200);
    EXPECT_EQ(chosen->media.editedImage->pixelHeight(), 1200);
}

// The colour of the i-th picture of a large library.
Color colourOf(size_t i) { return Color::rgb(int(i * 37 % 200) + 30, int(i * 91 % 200) + 30, int(i / 10 % 200) + 30); }

bool near(const uint8_t* px, Color c) {
    return std::abs(px[0] - c.r * 255) < 14 && std::abs(px[1] - c.g * 255) < 14 && std::abs(px[2] - c.b * 255) < 14;
}

// Thousands of pictures: every one can be reached and chosen, the grid fills
// in where it is looked at, and what it holds stays within a few screens.
TEST_F(PhotoLibrary, EveryPictureOfALargeLibraryCanBeChosenAndMemoryStaysBounded) {
    constexpr size_t kCount = 2000;
    for (size_t i = 0; i < kCount; ++i) {
        const Color c = colourOf(i);
        char name[32];
        std::snprintf(name, sizeof name, "/p%04zu.jpg", i);
        ASSERT_TRUE(writeJpeg(*Image::solid(24, 24, uint8_t(c.r * 255), uint8_t(c.g * 255), uint8_t(c.b * 255)),
                              pictures.path() + name, 0.95));
    }
    ImagePickerController::setLibraryFolders({pictures.path()});
    auto picker = std::make_shared<ImagePickerController>();
    auto chosen = std::make_shared<Recorder>();
    picker->setDelegate(chosen);
    window->setRootViewController(picker);
    window->layoutAll();
    ASSERT_EQ(picker->pictureFiles().size(), kCount);
    Driver driver;
    auto grid = std::dynamic_pointer_cast<ScrollView>(driver.find(ViewQuery::id("photoGrid")));
    ASSERT_TRUE(grid);
    auto cell = [&](size_t i) { return std::dynamic_pointer_cast<Button>(driver.find(ViewQuery::id("photo" + std::to_string(i)))); };
    const size_t bound = 4 * 34;  // rows of five screens of the grid: what is kept around the visible one
    auto filledAround = [&](size_t first, size_t count) {
        ASSERT_TRUE(plat::RunLoop::main().waitIdle(60));
        for (size_t i = first; i < first + count; ++i) {
            SCOPED_TRACE(i);
            auto c = cell(i);
            ASSERT_TRUE(c);
            auto thumb = c->currentBackgroundImage();
            ASSERT_TRUE(thumb);
            EXPECT_TRUE(near(thumb->rgba().data() + thumb->rgba().size() / 2, colourOf(i)));
        }
        EXPECT_LE(picker->cellsMade(), bound);
        EXPECT_LE(picker->thumbnailsKept(), bound);
    };
    filledAround(0, 16);
    EXPECT_FALSE(cell(kCount - 1));

    // Down through the middle to the end, as a finger would.
    for (double y : {grid->maxContentOffset().y / 2, grid->maxContentOffset().y}) {
        ASSERT_TRUE(driver.scroll(grid, {0, y}).ok);
        const double pitch = (grid->bounds().width() - 2) / 4;  // a cell and the gap below it
        const size_t top = size_t(std::ceil(y / pitch)) * 4;       // the first row wholly in view
        filledAround(std::min(top, kCount - 8), 8);
    }
    EXPECT_FALSE(cell(0)) << "cells far above are reused";
    ASSERT_TRUE(cell(kCount - 1));
    ASSERT_TRUE(driver.tap(ViewQuery::id("photo" + std::to_string(kCount - 1))).ok);
    ASSERT_TRUE(plat::RunLoop::main().waitIdle(60));
    ASSERT_EQ(chosen->picks, 1);
    EXPECT_TRUE(near(chosen->media.originalImage->rgba().data(), colourOf(kCount - 1)));

    // Back at the top, the first ones are filled in again.
    ASSERT_TRUE(driver.scroll(grid, {0, 0}).ok);
    filledAround(0, 16);
}

// A cell whose picture cannot be read says so when tapped, whether its
// thumbnail failed already or not yet; so does a picture that became a FIFO,
// without holding the window.
TEST_F(PhotoLibrary, APictureThatCannotBeReadSaysSoWhenTapped) {
    ASSERT_TRUE(writeFileAtomically(pictures.path() + "/a-broken.jpg", std::string("\xFF\xD8\xFF\xE0 cut", 8)));
    ASSERT_TRUE(writeJpeg(*bands(90, 60), pictures.path() + "/b-fifo.jpg", 0.9));
    ASSERT_TRUE(writeJpeg(*bands(2000, 1200), pictures.path() + "/c-fifo-large.png", 0.9));
    ImagePickerController::setLibraryFolders({pictures.path()});
    auto picker = std::make_shared<ImagePickerController>();
    auto chosen = std::make_shared<Recorder>();
    picker->setDelegate(chosen);
    window->setRootViewController(picker);
    window->layoutAll();
    // Listed as pictures, then replaced by FIFOs nobody writes to.
    for (const char* name : {"/b-fifo.jpg", "/c-fifo-large.png"}) {
        ASSERT_TRUE(removeFile(pictures.path() + name));
        ASSERT_EQ(::mkfifo((pictures.path() + name).c_str(), 0600), 0);
    }
    Driver driver;
    auto said = [&] {
        const auto& alerts = window->shownAlerts();
        const bool any = std::any_of(alerts.begin(), alerts.end(), [](const auto& a) {
            return a->alertTitle() == ImagePickerController::kUnreadableMessage;
        });
        if (any) driver.pressAlertButton("好");
        return any;
    };
    for (const char* id : {"photo0", "photo1", "photo2"}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(driver.tap(ViewQuery::id(id)).ok);
        ASSERT_TRUE(plat::RunLoop::main().waitIdle(30));
        EXPECT_TRUE(said());
        EXPECT_FALSE(picker->isReadingPick());
    }
    // Once the thumbnails have failed too, a tap says so at once.
    ASSERT_TRUE(driver.tap(ViewQuery::id("photo0")).ok);
    EXPECT_TRUE(said());
    EXPECT_EQ(chosen->picks, 0);
    // The driver's pick of such a file fails at once too.
    std::string error;
    EXPECT_FALSE(picker->pickFile(pictures.path() + "/b-fifo.jpg", error));
}

}  // namespace

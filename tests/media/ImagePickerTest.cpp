// The image picker stand-in: sources, the square crop frame, pick and cancel,
// and a library of large pictures that answers at once.

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/automation/Driver.h"
#include "platform/foundation/AppDirs.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImageOps.h"
#include "platform/media/ImagePicker.h"
#include "platform/ui/Control.h"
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
    picker->allowsEditing = true;
    EXPECT_TRUE(picker->pick(img));
    ASSERT_TRUE(d->media.editedImage);
    EXPECT_EQ(d->media.editedImage->pixelWidth(), 10);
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

    // A tap is answered now, before any thumbnail is in.
    auto tapped = driver.tap(ViewQuery::id("photo1"));
    ASSERT_TRUE(tapped.ok) << tapped.error;
    ASSERT_EQ(chosen->picks, 1);
    ASSERT_TRUE(chosen->media.originalImage);
    EXPECT_EQ(chosen->media.originalImage->pixelWidth(), 1500);
    EXPECT_FALSE(cell(0)->currentBackgroundImage());

    // Once decoded, each cell shows the centred square it showed when the
    // whole picture was decoded on the spot.
    ASSERT_TRUE(plat::RunLoop::main().waitIdle(60));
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

}  // namespace

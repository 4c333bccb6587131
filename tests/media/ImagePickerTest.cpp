// The image picker stand-in: sources, the square crop frame, pick and cancel.

#include <gtest/gtest.h>

#include "platform/media/ImagePicker.h"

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

}  // namespace

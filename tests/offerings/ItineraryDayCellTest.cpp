// The itinerary-day cell: its parts from the nib, the add and delete images,
// and the way screens find it from its controls.

#include <gtest/gtest.h>

#include "platform/media/ImageCodec.h"
#include "screenkit/ViewHelpers.h"
#include "screenkit/YTFormulateTripTableViewCell.h"

using namespace plat;
using Cell = YTFormulateTripTableViewCell;

namespace {

TEST(ItineraryDayCell, TheNibGivesACellWithItsFourPartsAndTheirLooks) {
    auto cell = Cell::fromNib();
    ASSERT_TRUE(cell);
    ASSERT_TRUE(cell->bgImgView && cell->addDeleteBtn && cell->txtView && cell->tishiLab);
    EXPECT_EQ(cell->tishiLab->text(), "请输入行程(每条最多70字)");
    EXPECT_EQ(cell->reuseIdentifier(), "YTFormulateTripTableViewCell");
    struct Case {
        bool selected;
        const char* image;
    };
    for (const Case& c : {Case{false, "btn_tj"}, Case{true, "btn_sc"}}) {
        SCOPED_TRACE(c.image);
        cell->addDeleteBtn->setSelected(c.selected);
        ASSERT_TRUE(cell->addDeleteBtn->currentImage());
        EXPECT_NE(cell->addDeleteBtn->currentImage()->name().find(c.image), std::string::npos);
    }
    cell->setSelected(true, false);
    EXPECT_EQ(cell->bgImgView->image()->capInsets().left, 10);
    EXPECT_EQ(cell->bgImgView->image()->capInsets().top, 10);
    // A screen finds the cell two superviews above the text view and the button.
    EXPECT_EQ(cell->txtView->superview()->superview(), cell);
    EXPECT_EQ(cell->addDeleteBtn->superview()->superview(), cell);
    // Two loads give two cells.
    EXPECT_NE(Cell::fromNib(), cell);
}

TEST(ItineraryDayCell, AReusedCellKeepsWhatItShowedUntilTheScreenSetsItAgain) {
    auto cell = Cell::fromNib();
    cell->txtView->setText("上午参观浅草寺");
    cell->tishiLab->setText("");
    cell->addDeleteBtn->setSelected(true);
    cell->prepareForReuse();
    EXPECT_EQ(cell->txtView->text(), "上午参观浅草寺");
    EXPECT_EQ(cell->tishiLab->text(), "");
    EXPECT_TRUE(cell->addDeleteBtn->isSelected());
}

TEST(ItineraryDayCell, ItDrawsItsFrameHintAndButton) {
    auto cell = Cell::fromNib();
    cell->setFrame({0, 0, 320, Cell::kHeight});
    cell->layoutIfNeeded();
    auto image = ViewHelpers::convertViewToImage(cell);
    ASSERT_TRUE(image);
    // The add button's image sits at the right; the frame's edge is drawn at the left.
    auto px = image->pixel(int(image->pixelWidth() * 300 / 320), int(image->pixelHeight() / 2));
    EXPECT_LT(int(px[0]) + px[1] + px[2], 3 * 250) << "the button's mark is drawn";
}

}  // namespace

#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "screenkit/StarsView.h"

namespace earlier {

class YTCommentTableViewCell : public plat::TableViewCell {
public:
    static constexpr const char* kNibName = "YTCommentTableViewCell";
    static constexpr double kNibHeight = 100;
    YTCommentTableViewCell() : plat::TableViewCell(plat::TableViewCellStyle::Default, kNibName) {}
    PLAT_CLASS_NAME(YTCommentTableViewCell)
    static std::shared_ptr<YTCommentTableViewCell> loadFromNib();

    // Fills the cell from a comment of the list's row `row`; the picture
    // buttons get the tags 300 + 10 x row + i. What an earlier fill added goes.
    void fill(const plat::Value& comment, int row, double screenWidth);
    // "MM月dd日 HH:mm" of milliseconds since 1970, whole seconds.
    static std::string dateText(const std::string& millis);

    // The steps of a fill, for the lists that fill the cell their own way.
    // Takes away what an earlier fill added.
    void clearFill();
    // A new star row of five 10-point stars `spacing` apart in place of the
    // last one, not selectable, showing the score.
    void setStars(double score, double spacing);
    // The comment's text as a new label at x 20 and the y of neirongLab,
    // `width` wide, as high as the text needs plus `extra`; its bottom.
    double addText(const std::string& text, double width, double extra);
    // The pictures of `imgs` (addresses joined by ",") in one row 10 points
    // under `top`; the row's bottom + 10, or `top` + 10 without pictures.
    double addPictures(const std::string& imgs, int row, double screenWidth, double top);

    std::shared_ptr<StarsView> pingfenView;
    plat::ImageViewPtr nameImgView;
    plat::ImageViewPtr biaoqianImgView;
    plat::ButtonPtr deleteBtn;
    plat::LabelPtr nameLab;
    plat::LabelPtr dateLab;
    plat::LabelPtr deleteLab;
    plat::ImageViewPtr dateImgView;
    plat::ImageViewPtr deleteImgView;
    plat::LabelPtr neirongLab;
    plat::ImageViewPtr photoImgView1;
    plat::ImageViewPtr photoImgView2;
    plat::ImageViewPtr photoImgView3;

    // A picture button was tapped; the list decides what opens.
    void pictureTapped(plat::ViewPtr sender);
    std::function<void(plat::ViewPtr)> onPicture;

    // What the last fill added.
    plat::LabelPtr textLab;
    std::vector<plat::ButtonPtr> pictureBtns;
    // A line the list draws under the row, if it draws one.
    plat::ViewPtr lineView;
};

}  // namespace earlier

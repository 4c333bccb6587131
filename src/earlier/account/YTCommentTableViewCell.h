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
};

}  // namespace earlier

/*
 * Declares the table cells that order rows are drawn with, each a holder of pointers to the views
 * a list fills in. A cell type hands its kNibName to the base as its reuse identifier, so a table
 * asks for a reusable cell under that name and calls loadFromNib when none comes back. The
 * constructors set none of the view pointers, so a cell made by plain construction has them null.
 */
#pragma once
// The nib cells the first-generation order lists share.

#include <memory>

#include "platform/automation/ScreenDirectory.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

namespace earlier::orders {

// A row of days: only its dateLab's frame is used.
class YTOrederDetailsTableViewCell : public plat::TableViewCell {
public:
    // Serves both as the constructor's identifier and as the key given to dequeueReusableCell; if
    // the two differed, no cell of this type would be reused.
    static constexpr const char* kNibName = "YTOrederDetailsTableViewCell";
    YTOrederDetailsTableViewCell() : plat::TableViewCell(plat::TableViewCellStyle::Default, kNibName) {}
    PLAT_CLASS_NAME(YTOrederDetailsTableViewCell)
    static std::shared_ptr<YTOrederDetailsTableViewCell> loadFromNib();
    // ServiceDays takes this label's x and y for a label of its own, which it makes as wide as the
    // table.
    plat::LabelPtr dateLab;
};

// The order row of the trips and guide lists.
class YTOrederWillTableViewCell : public plat::TableViewCell {
public:
    static constexpr const char* kNibName = "YTOrederWillTableViewCell";
    // The identifier is a parameter so that a subclass can pass its own. If past-trip rows kept
    // the default, they would share a reuse name with these rows and a dequeue could meet the
    // wrong type.
    explicit YTOrederWillTableViewCell(const char* id = kNibName)
        : plat::TableViewCell(plat::TableViewCellStyle::Default, id) {}
    PLAT_CLASS_NAME(YTOrederWillTableViewCell)
    static std::shared_ptr<YTOrederWillTableViewCell> loadFromNib();
    void setSelected(bool selected, bool animated = false) override;

    plat::ImageViewPtr bgImgView;
    plat::TextFieldPtr dateTxt;
    plat::LabelPtr stateLab;
    plat::ImageViewPtr iconImgView;
    plat::LabelPtr cityLab;
    plat::LabelPtr dayLab;
    plat::LabelPtr numberLab;
    plat::LabelPtr moneyLab;
    plat::LabelPtr nameLab;
    plat::ButtonPtr orederBtn;
    plat::ButtonPtr seeBtn;
};

// The past-trip row: the same card without buttons.
class YTOrederAlreadyTableViewCell : public YTOrederWillTableViewCell {
public:
    static constexpr const char* kNibName = "YTOrederAlreadyTableViewCell";
    YTOrederAlreadyTableViewCell() : YTOrederWillTableViewCell(kNibName) {}
    PLAT_CLASS_NAME(YTOrederAlreadyTableViewCell)
    static std::shared_ptr<YTOrederAlreadyTableViewCell> loadFromNib();
};

// The my-orders row.
class YTOrderTableViewCell : public plat::TableViewCell {
public:
    static constexpr const char* kNibName = "YTOrderTableViewCell";
    YTOrderTableViewCell() : plat::TableViewCell(plat::TableViewCellStyle::Default, kNibName) {}
    PLAT_CLASS_NAME(YTOrderTableViewCell)
    static std::shared_ptr<YTOrderTableViewCell> loadFromNib();
    plat::LabelPtr dateLab, cityLab, moneyLab, nameLab, currencyLab, totalMoneyLab, surplusLab, totalDayLab;
    plat::ImageViewPtr nameImgView;
};

// The bookings-and-trips row.
class YTOrederThreeTableViewCell : public plat::TableViewCell {
public:
    static constexpr const char* kNibName = "YTOrederThreeTableViewCell";
    YTOrederThreeTableViewCell() : plat::TableViewCell(plat::TableViewCellStyle::Default, kNibName) {}
    PLAT_CLASS_NAME(YTOrederThreeTableViewCell)
    static std::shared_ptr<YTOrederThreeTableViewCell> loadFromNib();
    // A default argument follows the static type of the call, so a call through a base pointer
    // takes the base's default for animated, not this one.
    void setSelected(bool selected, bool animated = false) override;
    plat::LabelPtr numberLab, orederStatusLab, biaoTiLab, cityLab, timeLab, moneyLab;
    plat::ImageViewPtr iconImgVIEW;
    plat::ViewPtr cityDetaildeView;
    plat::ButtonPtr lianXiBtn, zhifuBtn;
};

}  // namespace earlier::orders

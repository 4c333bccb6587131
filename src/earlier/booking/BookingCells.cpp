#include "earlier/booking/BookingCells.h"

#include <memory>
#include <vector>

#include "net/RQHttpKit.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Cents.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/Image.h"
#include "platform/services/AlipayClient.h"
#include "platform/services/WeChatClient.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/Nib.h"
#include "platform/ui/PullRefresh.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/WebView.h"
#include "screenkit/NibCell.h"

using namespace plat;

namespace {

LabelPtr label(const ViewPtr& parent, Rect frame, double size, Color color = Color::black()) {
    auto l = std::make_shared<Label>(frame);
    l->font = Font::system(size);
    l->textColor = color;
    parent->addSubview(l);
    return l;
}

ImageViewPtr image(const ViewPtr& parent, Rect frame) {
    auto v = std::make_shared<ImageView>(frame);
    parent->addSubview(v);
    return v;
}

std::vector<ViewPtr> buildSelectPaymentCell() {
    auto cell = std::make_shared<YTSelectPaymentTableViewCell>();
    cell->setFrame({0, 0, 300, 70});
    auto content = cell->contentView();
    content->setFrame(cell->bounds());
    cell->myImgView = image(content, {10, 10, 50, 50});
    cell->nameLab = label(content, {70, 12, 220, 24}, 15, Color::gray());
    cell->nameLab1 = label(content, {70, 38, 220, 20}, 13, Color::gray());
    return {cell};
}

std::vector<ViewPtr> buildDestinationCell() {
    auto cell = std::make_shared<YTDestinationTableViewCell>();
    cell->setFrame({0, 0, 320, 50});
    auto content = cell->contentView();
    content->setFrame(cell->bounds());
    cell->countryImgView = image(content, {15, 15, 30, 20});
    cell->countryLab = label(content, {55, 0, 250, 50}, 15);
    return {cell};
}

std::vector<ViewPtr> buildHomeCell() {
    auto cell = std::make_shared<YTHomeTableViewCell>();
    cell->setFrame({0, 0, 320, 180});
    auto content = cell->contentView();
    content->setFrame(cell->bounds());
    cell->bgImgView = image(content, {0, 0, 320, 180});
    cell->RecommendImgView = image(content, {10, 10, 40, 20});
    cell->ctiyLab = label(content, {15, 110, 200, 30}, 22, Color::white());
    cell->countryLab = label(content, {15, 140, 200, 20}, 13, Color::white());
    cell->xiaojiuImgView = image(content, {250, 120, 50, 50});
    cell->xiaojiuLab = label(content, {200, 150, 110, 20}, 12, Color::white());
    return {cell};
}

}  // namespace

std::shared_ptr<YTSelectPaymentTableViewCell> YTSelectPaymentTableViewCell::loadFromNib() {
    return cellFromNib<YTSelectPaymentTableViewCell>(kNibName, buildSelectPaymentCell);
}

std::shared_ptr<YTDestinationTableViewCell> YTDestinationTableViewCell::loadFromNib() {
    return cellFromNib<YTDestinationTableViewCell>(kNibName, buildDestinationCell);
}

std::shared_ptr<YTHomeTableViewCell> YTHomeTableViewCell::loadFromNib() {
    return cellFromNib<YTHomeTableViewCell>(kNibName, buildHomeCell);
}

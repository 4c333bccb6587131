#include "earlier/orders/OrderPageBlocks.h"

#include <algorithm>
#include <memory>
#include <string>

#include "earlier/orders/OrderCells.h"
#include "earlier/orders/OrderRecords.h"
#include "earlier/orders/OrderViews.h"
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
#include "screenkit/YTBaseViewController.h"

using namespace plat;

namespace earlier::orders::pageblocks {

// The service blocks of a guest card or the order-placed page: icon, count and
// the days month by month; returns the bottom.
double serviceBlocks(const ViewPtr& in, double y, double w, const Value& order, const char* const icons[3],
                     double dayWidth) {
    struct Kind {
        const char *dates, *num, *unit;
    };
    const Kind kinds[] = {{"tp_run_date", "tp_run_num", "人"}, {"tp_car_date", "tp_car_num", "人"},
                          {"serve_pp_date", "pp_num", "次"}};
    for (size_t k = 0; k < 3; ++k) {
        auto days = fieldDays(order, kinds[k].dates);
        if (days.empty()) continue;
        auto block = std::make_shared<View>(Rect{0, y, w, 100});
        block->setClipsToBounds(true);
        in->addSubview(block);
        static const char* names[] = {"徒步", "带车", "接机"};
        block->addSubview(pictureOr(icons[k], {22, 12, 40, 40}, names[k], Color::rgb(31, 132, 223)));
        makeLabel(block, {20, 54, 80, 20}, Font::system(14), Color::rgb(31, 132, 223),
                  std::string("共") + order[kinds[k].num].stringValue() + kinds[k].unit);
        double by = 10;
        for (const auto& group : YTBaseViewController::GroupingDate(days)) {
            makeLabel(block, {w - dayWidth - 20, by, dayWidth, 15}, Font::system(12), Color::gray(), monthHeading(group));
            by += 15;
            std::string text;
            for (const auto& d : group) text += (text.empty() ? "" : " ") + utf16SubstringFrom(d, 6);
            auto cell = YTOrederDetailsTableViewCell::loadFromNib();
            auto l = makeLabel(block, {w - dayWidth - 20 + cell->dateLab->frame().minX(), by, dayWidth, 24},
                               Font::system(20), Color::rgb(31, 132, 223), text);
            l->numberOfLines = 0;
            l->accessibilityIdentifier = "dayRow";
            const Size fit = YTBaseViewController::labelAutoCalculateRectWith(text, l->font, {dayWidth, 5000});
            l->setFrame({l->frame().minX(), by, dayWidth, std::max(24.0, fit.height)});
            by = l->frame().maxY() + 5;
        }
        block->setFrame({0, y, w, std::max(by, 80.0)});
        y = block->frame().maxY();
    }
    return y;
}

// The remark block; returns the bottom.
double remarkBlock(YTBaseViewController& screen, const ViewPtr& in, double y, double w, const std::string& remark,
                   double textWidth) {
    auto block = std::make_shared<View>(Rect{0, y, w, 60});
    block->setClipsToBounds(true);
    in->addSubview(block);
    block->addSubview(pictureOr("pay_icon5", {22, 10, 40, 40}, "备注", Color::rgb(253, 163, 43)));
    const std::string text = remark.empty() ? "暂无消息" : remark;
    auto l = makeLabel(block, {w - textWidth - 20, 20, textWidth, 20}, Font::system(11), Color::gray(), text);
    l->numberOfLines = 0;
    const Size fit = YTBaseViewController::labelAutoCalculateRectWith(text, l->font, {textWidth, 3000});
    l->setFrame({w - textWidth - 20, 20, textWidth, std::max(fit.height, 14.0)});
    block->setFrame({0, y, w, fit.height < 40 ? 60 : l->frame().maxY()});
    auto dash = screen.huaxuxianView();
    dash->setFrame({10, block->bounds().height() - 3, w - 20, 3});
    block->addSubview(dash);
    return block->frame().maxY();
}

void dialNumber(YTBaseViewController& screen, const std::string& number) {
    auto dialable = dialableNumber(number);
    if (!dialable) {
        screen.alertString("电话号码无效");
        return;
    }
    if (!screen.phoneCallWebView) screen.phoneCallWebView = std::make_shared<WebView>(Rect{0, 0, 0, 0});
    screen.phoneCallWebView->loadRequest("tel:" + *dialable);
}

}  // namespace earlier::orders::pageblocks

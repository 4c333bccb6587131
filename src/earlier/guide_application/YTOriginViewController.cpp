/*
 * Shows the provinces as a table and hands the tapped one back through UserDefaults, then leaves
 * the screen. The table gets its rows from and reports its taps to the same object, and both index
 * into dataArray. The step-one page picks the stored text up when it appears again, so the write
 * has to come before the pop.
 */
#include "earlier/guide_application/YTOriginViewController.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/TableView.h"

using namespace plat;

namespace earlier {

namespace {

// The step-one page reads and removes this key through a constant of its own; changing one alone
// cuts the link between the two.
constexpr const char* kProvinceKey = "chengshi";

}  // namespace

// Each entry is both the text shown and the text stored. 山西-Shanxi and 陕西-Shanxi differ only in
// the Chinese part, so the Latin part cannot serve as a key.
const std::vector<std::string>& YTOriginViewController::provinces() {
    static const std::vector<std::string> all = {
        "北京-Beijing",  "上海-Shanghai", "重庆-Chongqing",    "天津-Tianjin",   "安徽-Anhui",     "澳门-Aomen",
        "福建-Fujian",   "甘肃-Gansu",    "广东-Guangdong",    "广西-Guangxi",   "贵州-Guizhou",   "海南-Hainan",
        "河北-Hebei",    "黑龙江-Heilongjiang", "河南-Henan",  "湖北-Hubei",     "湖南-Hunan",     "江苏-Jiangsu",
        "江西-Jiangxi",  "吉林-Jilin",    "辽宁-Liaoning",     "内蒙古-Neimenggu", "宁夏-Ningxia", "青海-Qinghai",
        "四川-Sichuan",  "山东-Shandong", "山西-Shanxi",       "陕西-Shanxi",    "台湾-Taiwan",    "香港-Xianggang",
        "新疆-Xinjiang", "西藏-Xizang",   "云南-Yunnan",       "浙江-Zhejiang",  "其他"};
    return all;
}

void YTOriginViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    root->addSubview(addNav("籍贯", kLeftBack, kNone));
    auto me = weak_from_this().lock();
    tableView = std::make_shared<TableView>(Rect{0, kBarHeight, root->W(), root->H() - kBarHeight});
    // The aliasing constructor shares ownership with me while pointing at the interface part. A
    // shared_ptr made afresh from this would start a second count and destroy the page twice.
    tableView->setDataSource(std::shared_ptr<TableViewDataSource>(me, static_cast<TableViewDataSource*>(this)));
    tableView->setDelegate(std::shared_ptr<TableViewDelegate>(me, static_cast<TableViewDelegate*>(this)));
    root->addSubview(tableView);
}

int YTOriginViewController::numberOfRowsInSection(TableView&, int) { return static_cast<int>(dataArray.size()); }

TableViewCellPtr YTOriginViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
    // A reused cell still carries its former row, so text and tick are both set every time.
    auto cell = tv.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "Cell");
    const std::string& text = dataArray.at(static_cast<size_t>(ip.row));
    cell->textLabel()->setText(text);
    const Value chosen = UserDefaults::standard().objectForKey(kProvinceKey);
    cell->setAccessoryType(chosen.isString() && chosen.stringValue() == text ? TableViewCellAccessoryType::Checkmark
                                                                            : TableViewCellAccessoryType::None);
    return cell;
}

void YTOriginViewController::didSelectRowAtIndexPath(TableView&, const IndexPath& ip) {
    if (ip.row < 0 || static_cast<size_t>(ip.row) >= dataArray.size()) return;
    UserDefaults::standard().setObject(kProvinceKey, dataArray[static_cast<size_t>(ip.row)]);
    UserDefaults::standard().synchronize();
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

}  // namespace earlier

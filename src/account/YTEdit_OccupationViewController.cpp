/*
 * Lists the occupations as tappable rows and sends the chosen text under the key "major". Row tags
 * carry the index into dataAry, so the list must keep its order and size once viewDidLoad has
 * built the rows.
 */
#include "account/YTEdit_OccupationViewController.h"

#include "screenkit/AccountForms.h"

using namespace plat;

const std::vector<std::string>& YTEdit_OccupationViewController::defaultOccupations() {
    static const std::vector<std::string> entries = {
        "IT/计算机/通信/互联网", "科研/教育/培训", "金融/贸易/进出口", "零售/批发/个体", "服务行业",
        "房地产",                "文化娱乐宣传",   "加工制造",         "自由职业者",     "其他"};
    return entries;
}

void YTEdit_OccupationViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    if (dataAry.empty()) dataAry = defaultOccupations();
    auto root = view();
    auto bar = addNav("选择职业", kLeftBack, kNone);
    root->addSubview(bar);
    const double W = root->W();
    scrollView = std::make_shared<ScrollView>(Rect{0, bar->endY(), W, root->H() - bar->endY()});
    scrollView->bounces = true;
    scrollView->setBackgroundColor(Color::clear());
    scrollView->showsHorizontalScrollIndicator = false;
    // Rows are 50 high below a gap of 15, so row 2 starts at 115. The first row adds a top line,
    // and the last row's bottom line runs full width while the others are inset by 15.
    for (size_t i = 0; i < dataAry.size(); ++i) {
        auto row = chooserRow({0, 15 + 50.0 * i, W, 50}, kFirstRowTag + int64_t(i), 15, dataAry[i],
                              dataAry[i] == neiRongStr);
        if (i == 0) row->addSubview(account::hairline({0, 0, W, 1}));
        bool last = i + 1 == dataAry.size();
        row->addSubview(account::hairline(last ? Rect{0, 49, W, 1} : Rect{15, 49, W - 15, 1}));
        row->addTarget(this, &YTEdit_OccupationViewController::occupationCilck, TouchUpInside);
        scrollView->addSubview(row);
    }
    scrollView->setContentSize(Size{W, 15 + 50.0 * double(dataAry.size()) + 40});
    root->addSubview(scrollView);
}

void YTEdit_OccupationViewController::occupationCilck(ViewPtr sender) {
    if (!sender) return;
    // Reverses the tag set in viewDidLoad: tag 203 gives index 3, "零售/批发/个体".
    int64_t i = sender->tag() - kFirstRowTag;
    if (i < 0 || i >= int64_t(dataAry.size())) return;
    neiRongStr = dataAry[size_t(i)];
    sendField("major", neiRongStr);
}

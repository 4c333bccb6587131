#pragma once
// The nib cells of the first-generation booking screens: the booking page's
// row, the city picker's row and the city list row that no screen uses.

#include <memory>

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
#include "platform/ui/PullRefresh.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/WebView.h"

class YTSelectPaymentTableViewCell : public plat::TableViewCell {
public:
    static constexpr const char* kNibName = "YTSelectPaymentTableViewCell";
    YTSelectPaymentTableViewCell() : plat::TableViewCell(plat::TableViewCellStyle::Default, kNibName) {}
    PLAT_CLASS_NAME(YTSelectPaymentTableViewCell)
    static std::shared_ptr<YTSelectPaymentTableViewCell> loadFromNib();

    plat::ImageViewPtr myImgView;
    plat::LabelPtr nameLab;
    plat::LabelPtr nameLab1;
};

class YTDestinationTableViewCell : public plat::TableViewCell {
public:
    static constexpr const char* kNibName = "YTDestinationTableViewCell";
    YTDestinationTableViewCell() : plat::TableViewCell(plat::TableViewCellStyle::Default, kNibName) {}
    PLAT_CLASS_NAME(YTDestinationTableViewCell)
    static std::shared_ptr<YTDestinationTableViewCell> loadFromNib();

    plat::ImageViewPtr countryImgView;
    plat::LabelPtr countryLab;  // the city's name
};

class YTHomeTableViewCell : public plat::TableViewCell {
public:
    static constexpr const char* kNibName = "YTHomeTableViewCell";
    YTHomeTableViewCell() : plat::TableViewCell(plat::TableViewCellStyle::Default, kNibName) {}
    PLAT_CLASS_NAME(YTHomeTableViewCell)
    static std::shared_ptr<YTHomeTableViewCell> loadFromNib();

    plat::ImageViewPtr bgImgView, RecommendImgView, xiaojiuImgView;
    plat::LabelPtr ctiyLab, countryLab, xiaojiuLab;
};

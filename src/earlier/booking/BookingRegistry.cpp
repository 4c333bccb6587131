#include "earlier/booking/BookingRegistry.h"

#include <algorithm>
#include <memory>
#include <string>

#include "earlier/booking/PageParts.h"
#include "earlier/booking/YTApplyViewController.h"
#include "earlier/booking/YTBeforeBookingViewController.h"
#include "earlier/booking/YTCalendarViewController.h"
#include "earlier/booking/YTChoiceReserveViewController.h"
#include "earlier/booking/YTContactInformationViewController.h"
#include "earlier/booking/YTDemandViewController.h"
#include "earlier/booking/YTDestinationViewController.h"
#include "earlier/booking/YTDetailedViewController.h"
#include "earlier/booking/YTFigureDetailsViewController.h"
#include "earlier/booking/YTFigure_DetailedViewController.h"
#include "earlier/booking/YTPayFailureViewController.h"
#include "earlier/booking/YTPriceDescriptionViewController.h"
#include "earlier/booking/YTSelectPaymentViewController.h"
#include "earlier/booking/YTServiceViewController.h"
#include "earlier/booking/YTVisitorsCommentViewController.h"
#include "net/RQHttpKit.h"
#include "platform/automation/ScreenDirectory.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Cents.h"
#include "platform/foundation/Crypto.h"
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

using namespace plat;

namespace earlier {

namespace {

template <class T>
void put(const Value& in, const char* key, T& field) {
    if (in.has(key)) field = in[key];
}

template <class Screen, class Fill>
void screen(const char* name, Fill fill) {
    ScreenDirectory::add(name, [fill](const Value& in, std::string& error) -> ViewControllerPtr {
        if (!in.isNull() && !in.isObject()) {
            error = "inputs must be an object";
            return nullptr;
        }
        auto s = std::make_shared<Screen>();
        if (!fill(*s, in, error)) return nullptr;
        return s;
    });
}

bool needObject(const Value& in, const char* key, std::string& error) {
    if (in[key].isObject()) return true;
    error = std::string("\"") + key + "\" must be a record";
    return false;
}

}  // namespace

void registerBookingScreens() {
    parts::registerHomeParts();
    screen<YTFigureDetailsViewController>("YTFigureDetailsViewController", [](auto& s, const Value& in, std::string& e) {
        if (!needObject(in, "guideDic", e)) return false;
        s.guideDic = in["guideDic"];
        return true;
    });
    screen<YTApplyViewController>("YTApplyViewController", [](auto& s, const Value& in, std::string&) {
        s.guideUidStr = in["guideUidStr"].stringValue();
        return true;
    });
    screen<YTFigure_DetailedViewController>("YTFigure_DetailedViewController",
                                            [](auto& s, const Value& in, std::string& e) {
                                                if (!needObject(in, "gurebasicDic", e)) return false;
                                                s.gurebasicDic = in["gurebasicDic"];
                                                return true;
                                            });
    screen<YTVisitorsCommentViewController>("YTVisitorsCommentViewController",
                                            [](auto& s, const Value& in, std::string&) {
                                                s.uidStr = in["uidStr"].stringValue();
                                                return true;
                                            });
    screen<YTPriceDescriptionViewController>("YTPriceDescriptionViewController",
                                             [](auto& s, const Value& in, std::string&) {
                                                 if (in["CityPriceDic"].isObject()) s.CityPriceDic = in["CityPriceDic"];
                                                 s.InterfaceStr = in["InterfaceStr"].stringValue();
                                                 return true;
                                             });
    screen<YTDetailedViewController>("YTDetailedViewController", [](auto& s, const Value& in, std::string& e) {
        if (!needObject(in, "dataDic", e)) return false;
        s.dataDic = in["dataDic"];
        return true;
    });
    screen<YTDestinationViewController>("YTDestinationViewController", [](auto& s, const Value& in, std::string&) {
        if (in["dateArray"].isArray()) s.dateArray = in["dateArray"];
        return true;
    });
    screen<YTSelectPaymentViewController>("YTSelectPaymentViewController",
                                          [](auto& s, const Value& in, std::string& e) {
                                              if (!needObject(in, "guideDic", e) || !needObject(in, "cityDic", e))
                                                  return false;
                                              s.guideDic = in["guideDic"];
                                              s.cityDic = in["cityDic"];
                                              return true;
                                          });
    screen<YTServiceViewController>("YTServiceViewController", [](auto& s, const Value& in, std::string& e) {
        if (!in["fuwuArray"].isArray() || in["fuwuArray"].count() < 2) {
            e = "\"fuwuArray\" must hold a service row and the contact row";
            return false;
        }
        s.fuwuArray = in["fuwuArray"];
        s.serviceIndex = int(in["serviceIndex"].intValue());
        if (in["guideDic"].isObject()) s.guideDic = in["guideDic"];
        if (in["cityDic"].isObject()) s.cityDic = in["cityDic"];
        if (in["totalDic"].isObject()) s.totalDic = in["totalDic"];
        return true;
    });
    screen<YTCalendarViewController>("YTCalendarViewController", [](auto& s, const Value& in, std::string& e) {
        if (!needObject(in, "guideDic", e)) return false;
        s.guideDic = in["guideDic"];
        for (auto [key, field] : {std::pair{"tubuArray", &s.tubuArray}, std::pair{"daicheArray", &s.daicheArray},
                                  std::pair{"jiejiArray", &s.jiejiArray}})
            if (in[key].isArray()) *field = in[key];
        if (in["tigongAray"].isArray()) s.tigongAray = in["tigongAray"];
        s.serviceIndex = int(in["serviceIndex"].intValue());
        return true;
    });
    screen<YTContactInformationViewController>("YTContactInformationViewController",
                                               [](auto&, const Value&, std::string&) { return true; });
    screen<YTBeforeBookingViewController>("YTBeforeBookingViewController",
                                          [](auto& s, const Value& in, std::string& e) {
                                              if (!needObject(in, "guideDic", e)) return false;
                                              s.guideDic = in["guideDic"];
                                              if (in["cityDic"].isObject()) s.cityDic = in["cityDic"];
                                              return true;
                                          });
    screen<YTPayFailureViewController>("YTPayFailureViewController",
                                       [](auto&, const Value&, std::string&) { return true; });
    screen<YTChoiceReserveViewController>("YTChoiceReserveViewController",
                                          [](auto& s, const Value& in, std::string&) {
                                              if (in["dataDic"].isObject()) s.dataDic = in["dataDic"];
                                              return true;
                                          });
    screen<YTDemandViewController>("YTDemandViewController", [](auto& s, const Value& in, std::string&) {
        if (in["dateArray"].isArray()) s.dateArray = in["dateArray"];
        return true;
    });
}

}  // namespace earlier

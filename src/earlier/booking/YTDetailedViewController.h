/*
 * Sets out a page that serves as data source and delegate of its own table, and that keeps its
 * answers, views and timer as members of one object. Two request paths are declared: one ends in
 * RecommdeSuccessful or RecommdeFailure with a parsed Value, the other in weatherAnswered with the
 * answer still as plain text. The table callbacks share their state with those handlers. The
 * footer height is one such link, since it depends on hasWeather alone.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/DataInfo.h"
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
#include "screenkit/YTBaseViewController.h"

class YTDetailedViewController : public YTBaseViewController,
                                 public plat::TableViewDataSource,
                                 public plat::TableViewDelegate {
public:
    PLAT_CLASS_NAME(YTDetailedViewController)
    ~YTDetailedViewController() override;

    // These three begin as an empty object and two empty arrays, not as bare Values, so code that
    // counts or looks up entries has a container to work on before any answer is stored.
    plat::Value dataDic = plat::Value::object();
    plat::Value groomsArray = plat::Value::array();
    plat::Value guidesArray = plat::Value::array();
    double tuijianHt = 0, xiaojiuWt = 0, xiaojiuHt = 0;
    bool isMoer = true;
    int yidong = 1;
    int imageviewAngle = 0;
    // Held as a member so the page can invalidate the timer itself; a timer known only to its run
    // loop could not be stopped from here.
    std::shared_ptr<plat::Timer> animationTimer;

    std::shared_ptr<plat::ScrollView> hidescrollView, bgimgscrollView, scrollView, localscrollView,
        recommendscrollView, mScrollView;
    plat::ViewPtr photoView, navView, localView, introductionView, moreView, recommendView, tuijianView, weatherView;
    plat::ImageViewPtr yidongImgView, weatherImgView, shuaxinImgView;
    plat::LabelPtr cityLab, introductionLab, yeshulabel, weatherLab;
    plat::ButtonPtr weatherBtn;
    plat::TableViewPtr tabView;
    plat::Value weatherArray = plat::Value::array();
    // Unlike weatherArray, this starts without a container, so it is not an empty object until
    // something is assigned.
    plat::Value weatherDic;
    // Opens the table footer: while false the footer has height 0, once true it takes 30.
    bool hasWeather = false;
    // The application's answer cache, where the last good guide list waits.
    std::shared_ptr<net::AnswerCacheStore> myAppDelegate;

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    void recommedLoadData();
    void RecommdeSuccessful(const plat::Value& answer);
    void RecommdeFailure(const plat::Value& failure);
    void RecommendContent();
    void LocalContent();
    void moreCilck(const plat::ViewPtr& sender);
    void recommedCilck(const plat::ViewPtr& sender);
    plat::ViewPtr getImgBgView(int index);
    void localCilck(const plat::ViewPtr& sender);
    void NomeyCilck();
    void PanDuanScrollView();
    void animationTimerDidFired();
    void scrollViewDidScroll(plat::ScrollView& sv) override;
    void scrollViewDidEndDecelerating(plat::ScrollView& sv) override;
    void touchesBegan(plat::Point p) override;

    // weather
    void request(const std::string& address);
    void weatherAnswered(const std::string& body);
    void WeatherCilck();
    void ShuaXinCilck();
    void startAnimation();
    // The frames of a condition code; the second argument changes nothing
    // (this page always passes true).
    std::vector<plat::ImagePtr> selectAnimdrawable(int code, bool flag) const;
    // Static, so the address can depend on the city passed in but on no field of a page.
    static std::string weatherAddress(const plat::Value& city);
    int numberOfRowsInSection(plat::TableView& tv, int section) override;
    plat::TableViewCellPtr cellForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& ip) override;
    std::optional<double> heightForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& ip) override;
    // No "last updated" line while nothing has come.
    std::optional<double> heightForFooterInSection(plat::TableView& tv, int section) override {
        // Both branches give a real number, so the optional is never empty: 0 closes the footer
        // explicitly instead of leaving the height undecided.
        return hasWeather ? 30 : 0;
    }
    plat::ViewPtr viewForFooterInSection(plat::TableView& tv, int section) override;

private:
    // Const, so looking up the stored answer cannot replace any of the page's own fields; putting
    // the answer on screen is left to the caller.
    plat::Value cachedAnswer() const;
};

/*
 * Declares a scrolling page that keeps server answers as loose Value records and its sections as
 * views held in members. Answers and failures arrive in separate handler methods, so a request's
 * outcome reaches the page in a later call than the one that sent it. The page is also its own
 * scroll delegate and the receiver of a share's outcome. The static row builder works only from
 * the two records it is given, apart from the page's state.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "discover/GuidePageSupport.h"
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
#include "screenkit/StarsView.h"
#include "screenkit/YTBaseViewController.h"

// The two extra bases are callback roles: scrollViewDidScroll answers the first and shareFinished
// the second, so both kinds of event can reach the members directly.
class YTFigureDetailsViewController : public YTBaseViewController, public plat::ScrollViewDelegate, public discover::ShareOutcome {
public:
    PLAT_CLASS_NAME(YTFigureDetailsViewController)
    ~YTFigureDetailsViewController() override;

    // Starts as an empty object, unlike the three records after it, which start as null. An
    // isObject() test therefore tells whether those three have been filled, but says nothing about
    // this one.
    plat::Value guideDic = plat::Value::object();
    plat::Value cityDic;  // null until a city answer is applied
    plat::Value gurebasicDic;
    plat::Value servicesDic;
    // This list and the next start as empty arrays, so counting or walking them before an answer
    // arrives finds no entries.
    plat::Value commentArray = plat::Value::array();
    plat::Value marvellousArray = plat::Value::array();
    // Held as text, with a readable "0" before anything is assigned.
    std::string comNumStr = "0";
    double jingcaiWt = 0, jingcaiHt = 0;
    int yidong = 1;
    // Null until a timer is made. It is a member so that a later method can reach the timer an
    // earlier one started.
    std::shared_ptr<plat::Timer> animationTimer;

    plat::ViewPtr navView, photoView, basicView, introductionView, moreView, youkeView, shoucangView, jingcaiView,
        tigongView, huzhaoView, reserveView, passportView;
    std::shared_ptr<plat::ScrollView> hidescrollView, bgimgscrollView, scrollView, jingScrollView;
    plat::ImageViewPtr yidongImgView, isyanzhengImgView, photoImgView;
    plat::LabelPtr nameLab, introductionLab, jingcaiLab;
    // The shown comment's stars; null until a comment is shown.
    std::shared_ptr<StarsView> pingfenView;

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    void LoadData();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    void FeiSuccessful(const plat::Value& answer);
    void FeiFailure(const plat::Value& failure);
    void CommentView(const plat::Value& comment);
    void MarvellousView();
    void ProvideView();
    void animationTimerDidFired();
    void scrollViewDidScroll(plat::ScrollView& sv) override;
    void touchesBegan(plat::Point p) override;

    // actions
    void FeiYongCilck();
    void moreCilck();
    void fenxiangCilck();
    void PingLunCilck();
    void ShouCangCilck(const plat::ViewPtr& sender);
    void JingCaiCilck(const plat::ViewPtr& sender);
    void HuZhaoCilck(const plat::ViewPtr& sender);
    void chatCilck();
    void reserveCilck();
    void XiHuanFeiSuccessful(const plat::Value& answer);
    void XiHuanFeiFailure(const plat::Value& failure);
    void collectionSuccessful(const plat::Value& answer);
    void collectionFailure(const plat::Value& failure);
    void shareFinished(bool ok) override;

    // The rows of the services section: (icon, text).
    static std::vector<std::pair<std::string, std::string>> serviceRows(const plat::Value& services,
                                                                        const plat::Value& city);

private:
    void relayout();
    // One method covers both actions in both directions: the tag tells which action, and `add`
    // whether it is set or taken back. toggleFailed takes a tag as well, to find the button to
    // flip back.
    void sendLikeOrFavourite(int tag, bool add);
    plat::ButtonPtr actionButton(int tag) const;
    // A like or favourite the server refused: the button flips back, and the reason shows.
    void toggleFailed(int tag, const plat::Value& failure);
};

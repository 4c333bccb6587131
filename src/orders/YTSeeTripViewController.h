#pragma once
// The guide's day-by-day itinerary of an order as a column of day cards; the
// traveller may confirm or reject an itinerary that waits for an answer.

#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/Control.h"
#include "platform/ui/ScrollView.h"
#include "screenkit/YTBaseViewController.h"

class YTSeeTripViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTSeeTripViewController)

    // Tags of the two answer buttons.
    enum : int64_t { kRejectTag = 902, kConfirmTag = 903 };

    // Set by the opener: the order ("id", "travel_status").
    plat::Value guidDic = plat::Value::object();
    // "游客" lets the traveller answer; anything else only shows.
    std::string GuidStr;

    // The loaded days (objects only).
    plat::Value dataAry = plat::Value::array();
    // What a silent re-login repeats: 1 the load, 2 the rejection, 3 the confirmation.
    int stateIndex = 1;
    plat::ViewPtr navView;
    std::shared_ptr<plat::ScrollView> scrollView;

    void viewDidLoad() override;
    void LoginSuccessful(const plat::Value& answer) override;
    void LoginFailure(const plat::Value& failure) override;

    void LoadDatas();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& answer);
    void seeTrip();

    // The buttons' action: asks before answering.
    void answerCilck(plat::ViewPtr sender);
    // Sends the answer ("2" reject, "3" confirm) for every loaded day.
    void rejectLoadDatas(const std::string& status);
    void rejectSuccessful(const plat::Value& answer);
    void rejectFailure(const plat::Value& answer);

    // An answer is on its way (or arrived): a second one is not sent.
    bool answerBusy() const { return answering_ || answered_; }

    // The date line of a day: "yyyyMMdd" written "yyyy-MM-dd", else empty.
    static std::string dayText(const plat::Value& day);
    // The items of an ordinary day numbered, or "接/送机" for a pick-up day.
    static std::string itemsText(const plat::Value& day);

private:
    bool showsAnswerButtons() const;
    void answerEnded();
    bool answering_ = false;
    bool answered_ = false;
};

/*
 * Declares the page on which a first message is put together from days, a companion count and a
 * question, and the free function that turns those pieces into one text. The page is its own text
 * view delegate, and both the calendar's answer and the keyboard's frame reach it as a Value of
 * user info. Its creator hands over guideDic and cityDic before pushing it, as
 * YTChatValidationViewController does.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "earlier/chat_entry/ChatRoadPage.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace earlier {

inline constexpr const char* kCalendarAnswer = "CalendarViewController";

// The first message: "我计划", each month with its days, the companions and
// the destination, then the question after a line break.
std::string consultationMessage(const std::vector<std::string>& dates, int companions, const std::string& areaName,
                                const std::string& question);

class YTChatConsultationViewController : public ChatRoadPage, public plat::TextViewDelegate {
public:
    PLAT_CLASS_NAME(YTChatConsultationViewController)
    ~YTChatConsultationViewController() override;
    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

    void dateCilck(plat::ViewPtr sender);
    void CalendarNotif(const plat::Value& userInfo);
    void JianCilck(plat::ViewPtr sender);
    void JiaCilck(plat::ViewPtr sender);
    void FaSongCilck(plat::ViewPtr sender);
    void keyboardWillChangeFrame(const plat::Value& userInfo);
    void hideKeyboard();
    void tap();
    void textViewDidChangeSelection(plat::TextView& tv) override;
    void textViewDidChange(plat::TextView& tv) override;
    bool textViewShouldChangeTextInRange(plat::TextView& tv, plat::Range range, const std::string& replacement) override;

    // Has no value until something is assigned, which is a different state from a list that holds
    // no days.
    std::optional<std::vector<std::string>> dateArray;
    // Starts at 1, so the count is already usable before either count handler has run.
    int renshuNumber = 1;
    plat::LabelPtr dateLab, renshuLab;
    plat::ViewPtr consultView;
    std::shared_ptr<plat::TextView> consultTxt;
    plat::ButtonPtr fasongBtn;
    plat::GestureRecognizerPtr tapRecognizer;

private:
    void showCount();
    void placeSendButton();
    void stopObserving();
    bool observing_ = false;
};

}  // namespace earlier

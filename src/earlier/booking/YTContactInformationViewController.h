/*
 * Declares the contact form screen, which acts as delegate for its own text fields and remark box.
 * A screen that wants the result observes kAnswer before the form is confirmed; the record arrives
 * as the notification's user info.
 */
#pragma once

#include <memory>
#include <string>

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

class YTContactInformationViewController : public YTBaseViewController,
                                           public plat::TextFieldDelegate,
                                           public plat::TextViewDelegate {
public:
    PLAT_CLASS_NAME(YTContactInformationViewController)
    static constexpr const char* kAnswer = "ContactInformationViewController";
    // 0 for the passport field, 1 for the other single-line fields, 2 for the remark box. It keeps
    // its last value after editing ends, so it does not tell whether anything is being edited now.
    int textIndex = 0;
    std::shared_ptr<plat::ScrollView> scrollView;
    // The texts of nameLab and phoneLab are read back into the record on confirming, so they are
    // data as well as display.
    plat::LabelPtr nameLab, phoneLab, PlaceholderLab;
    plat::TextFieldPtr passportTxt, phoneTxt, weixinTxt, emailTxt;
    plat::TextViewPtr consultTxt;
    plat::ButtonPtr fasongBtn;

    void viewDidLoad() override;
    void FaSongCilck();
    // Ends editing anywhere on the form.
    void tap();
    // Keyboard observers: lift the field being edited above the keyboard, and back.
    void keyboardWillShowFrame(const plat::Value& info);
    // The argument goes unused; the full height is worked out from the view itself.
    void hideKeyboard(const plat::Value& info);
    bool textFieldShouldBeginEditing(plat::TextField& tf) override;
    bool textFieldShouldReturn(plat::TextField& tf) override;
    bool textViewShouldBeginEditing(plat::TextView& tv) override;
    void textViewDidChangeSelection(plat::TextView& tv) override;
    bool textViewShouldChangeTextInRange(plat::TextView& tv, plat::Range range, const std::string& text) override;

    // Needs no form on screen, so it can be called with any string.
    static bool emailAccepted(const std::string& email);
};

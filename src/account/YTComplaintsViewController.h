#pragma once
// The complaints and suggestions form: one of six kinds and a free text of at
// most 200 characters, sent to the server; closes itself after a success.

#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "screenkit/YTBaseViewController.h"

class YTComplaintsViewController : public YTBaseViewController, public plat::TextViewDelegate {
public:
    PLAT_CLASS_NAME(YTComplaintsViewController)
    ~YTComplaintsViewController() override;

    static constexpr size_t kTextLimit = 200;
    // Kind buttons are tagged kFirstKindTag .. kFirstKindTag + 5.
    static constexpr int64_t kFirstKindTag = 200;
    static const char* const kPlaceholderFirst;  // shown while loading
    static const char* const kPlaceholder;       // shown again once emptied

    void viewDidLoad() override;
    void touchesEnded(plat::Point p) override;

    std::shared_ptr<plat::ScrollView> scrollView;
    std::string categoryStr;
    plat::TextViewPtr txtView;
    plat::LabelPtr txtLab;
    plat::LabelPtr zishuLab;

    void ComplaintsCilck(const plat::ViewPtr& sender);
    void TiJiaoCilck(const plat::ViewPtr& sender);
    void LoadDatas();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    void LoginSuccessful(const plat::Value& answer) override;

    // "还可以输入" + number + "字", the number larger and darker.
    static plat::AttributedString AttributedStr(const std::string& first, const std::string& number,
                                                const std::string& last);

    void textViewDidChange(plat::TextView& tv) override;
    void textViewDidChangeSelection(plat::TextView& tv) override;
    bool textViewShouldChangeTextInRange(plat::TextView& tv, plat::Range range,
                                         const std::string& replacement) override;
    void keyboardWillChangeFrame(const plat::Notification& n);
    void hideKeyboard(const plat::Notification& n);

private:
    void setCounter(size_t left);
};

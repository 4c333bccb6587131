#pragma once
// The one-field text editor, chosen by a field index: nickname, legal name,
// ID number, introduction, age, payment account, occupation, home address and
// phone. Saved fields go to the server and into the account record; the
// introduction is handed back by notification, the payment account and the
// occupation through the block.

#include <functional>
#include <string>

#include "platform/ui/TextField.h"
#include "screenkit/YTBaseViewController.h"

class YTEditDetailsViewController : public YTBaseViewController,
                                    public plat::TextFieldDelegate,
                                    public plat::TextViewDelegate {
public:
    PLAT_CLASS_NAME(YTEditDetailsViewController)

    // The notification every editor of the personal data posts.
    static constexpr const char* kChangedNotification = "YTEdit_SexViewController";

    enum Field : int64_t {
        kNickName = 0,
        kRealName = 1,
        kCardNum = 2,
        kIntroduction = 3,
        kAge = 4,
        kAlipay = 5,
        kOccupation = 6,
        kAddress = 7,
        kPhone = 8,
    };

    int64_t indexAry = 0;
    std::string neiRongTxt;
    std::function<void(const std::string&)> returnTextBlock;
    void returnText(std::function<void(const std::string&)> block) { returnTextBlock = std::move(block); }

    plat::TextFieldPtr detailsTextField;
    std::shared_ptr<plat::TextView> detailsTextView;
    plat::LabelPtr placeholderLab;

    // The field's bar title, its limit in UTF-16 units (0: none), and the
    // account record key it is saved under (empty: not sent).
    static std::string label(int64_t index);
    static size_t maxLength(int64_t index);
    static std::string recordKey(int64_t index);

    void viewDidLoad() override;
    void touchesBegan(plat::Point p) override;
    void PreservationClick(plat::ViewPtr sender) override;
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    void LoginSuccessful(const plat::Value& answer) override;

    bool textFieldShouldChangeCharactersInRange(plat::TextField& tf, plat::Range range,
                                                const std::string& replacement) override;
    bool textFieldShouldReturn(plat::TextField& tf) override;
    bool textViewShouldChangeTextInRange(plat::TextView& tv, plat::Range range,
                                         const std::string& replacement) override;
    void textViewDidChange(plat::TextView& tv) override;
    void textViewDidChangeSelection(plat::TextView& tv) override;

    std::string currentText() const;

private:
    void textFieldChanged(plat::ViewPtr sender);
    void send(const std::string& text);
    std::string sentText_;
};

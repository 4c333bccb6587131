#pragma once
// A custom line tag of at most seven characters, created on the server and
// handed back to the picker as "YTAddBiaoQianViewController" with the new tag.

#include "platform/ui/TextField.h"
#include "shell/YTBaseViewController.h"

class YTAddBiaoQianViewController : public YTBaseViewController, public plat::TextFieldDelegate {
public:
    PLAT_CLASS_NAME(YTAddBiaoQianViewController)
    static constexpr const char* kAddedNotification = "YTAddBiaoQianViewController";
    static constexpr size_t kMaxLength = 7;

    plat::TextFieldPtr desTitetxt;

    void viewDidLoad() override;
    void touchesBegan(plat::Point p) override;
    void PreservationClick(plat::ViewPtr sender) override;
    void LoadData();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    void LoginSuccessful(const plat::Value& answer) override;
    void changTxtCilkc(plat::ViewPtr sender);
    bool textFieldShouldChangeCharactersInRange(plat::TextField& tf, plat::Range range,
                                                const std::string& replacement) override;
    bool textFieldShouldReturn(plat::TextField& tf) override;

private:
    std::string sentName_;
};

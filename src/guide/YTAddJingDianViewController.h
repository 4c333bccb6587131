/*
 * Declares a form page that acts as delegate for its own text inputs and photo sheet. Its views
 * are created in viewDidLoad and are null before that, so the handlers count on it having run. Two
 * requests report back here: imgSuccessful and imgFailure answer the upload, Successful and
 * Failure answer the storing of the spot.
 */
#pragma once
// A new scenic spot ("新增景点"): a name of at most 8 characters, one photo cut
// 6:7, an introduction of at most 240. "保存" uploads the photo, stores the
// spot and posts "YTAddJingDianViewController" with the server's new spot.

#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "screenkit/PhotoPickFlow.h"
#include "screenkit/YTBaseViewController.h"

class YTAddJingDianViewController : public YTBaseViewController,
                                    public plat::TextFieldDelegate,
                                    public plat::TextViewDelegate {
public:
    PLAT_CLASS_NAME(YTAddJingDianViewController)
    static constexpr const char* kAddedNotification = "YTAddJingDianViewController";
    static constexpr const char* kHint = "请编辑景点介绍(240字以内)";
    // Both limits count UTF-16 units, so a character outside the basic plane, such as many emoji,
    // uses up two.
    static constexpr size_t kNameLimit = 8, kIntroLimit = 240;
    // The button tags let one handler serve both buttons; the sheet tag separates this page's
    // sheet from those of the base class.
    enum : int64_t { kPhotoButton = 300, kPhotoDelete = 301, kSourceSheetTag = 7106 };
    ~YTAddJingDianViewController() override;

    std::shared_ptr<plat::ScrollView> scrollView;
    plat::TextFieldPtr nameTxt;
    std::shared_ptr<plat::TextView> jieShaoTxtView;
    plat::LabelPtr jieShaoLab;
    // Null means no photo is chosen, and then neither saving nor uploading goes ahead.
    plat::ImagePtr fengmianImg;
    // Both are selected exactly while a photo is set.
    plat::ButtonPtr photoBtn, photoDeleteBtn;

    void viewDidLoad() override;
    void touchesBegan(plat::Point p) override;
    void PreservationClick(plat::ViewPtr sender) override;
    void imgLoadData();
    void imgSuccessful(const plat::Value& answer);
    void imgFailure(const plat::Value& failure);
    void LoadDatasimgUrl(const std::string& name);
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    void LoginSuccessful(const plat::Value& answer) override;
    void frontCoverCilck(plat::ViewPtr sender);
    void changTxtCilkc(plat::ViewPtr sender);
    void keyboardWillShow(const plat::Value& info);
    void hideKeyboard(const plat::Value& info);

    bool textFieldShouldChangeCharactersInRange(plat::TextField& tf, plat::Range range,
                                                const std::string& replacement) override;
    bool textFieldShouldReturn(plat::TextField& tf) override;
    bool textViewShouldChangeTextInRange(plat::TextView& tv, plat::Range range, const std::string& replacement) override;
    void textViewDidChange(plat::TextView& tv) override;
    void textViewDidBeginEditing(plat::TextView& tv) override;
    void textViewDidChangeSelection(plat::TextView& tv) override;
    void actionSheetClickedButtonAtIndex(plat::ActionSheet& sheet, int index) override;
    // Created at the start of viewDidLoad; answers to the photo sheet are passed on to it.
    std::shared_ptr<PhotoPickFlow> photoFlow_;
};

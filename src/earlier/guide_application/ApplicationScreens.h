/*
 * Declares the pages with the controls and choices that their handlers share. All but the province
 * list build on ApplicationPageViewController, which supplies the frame, the card and the reaction
 * to a bad field. Boxes are kept beside their text fields because a rejected value shakes the box,
 * not the field. In the contact and text steps, entering a field sets textIndex, and the keyboard
 * handlers read it later to choose a scroll offset, so editing callbacks and keyboard notices work
 * as a pair.
 */
#pragma once
// The first step-by-step guide application: introduction, basic data,
// contact data, texts, photos and the submission, one chain on one stack,
// each step keeping its values in the account's draft.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "earlier/guide_application/ApplicationFrame.h"
#include "platform/media/ImagePicker.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/TableView.h"

namespace earlier {

class YTRegisteredIndigeneViewController : public ApplicationPageViewController {
public:
    PLAT_CLASS_NAME(YTRegisteredIndigeneViewController)
    void viewDidLoad() override;
    void registerCilck(plat::ViewPtr sender);
    plat::ButtonPtr startBtn;
    std::shared_ptr<plat::ImageView> pictureView;
};

// The native-province list of step 1; the row goes back as "chengshi".
class YTOriginViewController : public YTBaseViewController,
                               public plat::TableViewDataSource,
                               public plat::TableViewDelegate {
public:
    PLAT_CLASS_NAME(YTOriginViewController)
    static const std::vector<std::string>& provinces();
    // Each page copies the shared list, so a change to dataArray leaves provinces() as it was.
    std::vector<std::string> dataArray = provinces();
    std::shared_ptr<plat::TableView> tableView;
    void viewDidLoad() override;
    int numberOfRowsInSection(plat::TableView& tv, int section) override;
    plat::TableViewCellPtr cellForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& ip) override;
    void didSelectRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& ip) override;
};

class YTRegisteredIndigeneOneViewController : public ApplicationPageViewController {
public:
    PLAT_CLASS_NAME(YTRegisteredIndigeneOneViewController)
    static constexpr int64_t kIdentityTag = 150, kDegreeTag = 200;
    static constexpr int64_t kOverlayTag = 45000, kPickerTag = 4500, kCancelTag = 4501, kConfirmTag = 4502;

    plat::Value dataDic;
    std::string birthStr, originStr;
    plat::Value areaDic;
    int sexIndex = 0;
    // Both groups start at index 0, which means no row is chosen; valid choices count from 1.
    OptionGroup identity, education;

    plat::TextFieldPtr nameTxt, lifeTxt, schoolTxt;
    plat::ButtonPtr sexBtn, birthBtn, originBtn, areaBtn, nextBtn;
    plat::LabelPtr birthLab, originLab, areaLab;
    std::shared_ptr<plat::ImageView> lifeImgView, schoolImgView;
    plat::ViewPtr bgPickerView;
    std::shared_ptr<plat::DatePicker> datePicker;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void touchesBegan(plat::Point p) override;
    void SexCilck(plat::ViewPtr sender);
    void BirthCilck(plat::ViewPtr sender);
    void CanDeterPickerCilck(plat::ViewPtr sender);
    void OriginCilck(plat::ViewPtr sender);
    void AreaCilck(plat::ViewPtr sender);
    void IdentityCilck(plat::ViewPtr sender);
    void EducationlCilck(plat::ViewPtr sender);
    void NextCilck(plat::ViewPtr sender);
    void LifetxtChang(plat::ViewPtr sender);
    bool textFieldShouldBeginEditing(plat::TextField& tf) override;
    bool textFieldShouldChangeCharactersInRange(plat::TextField& tf, plat::Range range,
                                                const std::string& replacement) override;

private:
    void showSchoolBox();
    void layoutBelowIdentity();
    void digitsAlert();
};

// The contact step. The car model box and the seat group are built with the page and only shown or
// hidden by carIndex, so handlers can use them at any time after viewDidLoad().
class YTRegisteredIndigeneTwoViewController : public ApplicationPageViewController {
public:
    PLAT_CLASS_NAME(YTRegisteredIndigeneTwoViewController)
    static constexpr int64_t kSeatTag = 300;
    // 1 when the applicant drives, else 0. It decides whether the car fields are visible, checked
    // and stored.
    int carIndex = 0;
    // The field entered: 1 QQ, 2 WeChat, 3 car model, and 0 before any of them.
    int textIndex = 0;
    OptionGroup seats;
    std::shared_ptr<plat::ImageView> emailImgView, qqImgView, weixinImgView, carImgView, modelsImgView;
    plat::TextFieldPtr emailTxt, qqTxt, weixinTxt, modelsTxt;
    plat::ButtonPtr carBtn, nextBtn;

    ~YTRegisteredIndigeneTwoViewController() override;
    void viewDidLoad() override;
    void touchesBegan(plat::Point p) override;
    void CarCilck(plat::ViewPtr sender);
    void SeatCilck(plat::ViewPtr sender);
    void NextCilck(plat::ViewPtr sender);
    static bool validateEmail(const std::string& text);
    bool textFieldShouldBeginEditing(plat::TextField& tf) override;
    // observeKeyboard() calls these two by name on the page type, so both must stay public and
    // callable without arguments.
    void keyboardWillChangeFrame();
    void hideKeyboard();

private:
    // Has to run after every change of carIndex; it brings visibility, button position and card
    // height in line with it.
    void placeNext();
};

// The text step. The limits of 20 for the title and 500 for a text cut the input while it changes.
// The minimum of 100 is checked only on the way to the next step, so a shorter text can still be
// kept in the draft when the applicant goes back.
class YTRegisteredIndigeneThreeViewController : public ApplicationPageViewController,
                                                public plat::TextViewDelegate {
public:
    PLAT_CLASS_NAME(YTRegisteredIndigeneThreeViewController)
    static constexpr size_t kTitleLimit = 20, kTextLimit = 500, kTextMinimum = 100;
    std::shared_ptr<plat::ImageView> biaotiImgView, introductionImgView, cityImgView, characteristicImgView;
    plat::TextFieldPtr biaotiTxt;
    std::shared_ptr<plat::TextView> introductionTxtView, cityTxtView, characteristicTxtView;
    // Each text has two labels: the first is the hint lying over the empty text, the one ending in
    // 2 is the counter.
    plat::LabelPtr introdLab, introdLab2, cityLabel, cityLabel2, characteristicLabel, characteristicLabel2;
    plat::ButtonPtr nextBtn;
    // 0 for the title, 1 to 3 for the texts from top to bottom.
    int textIndex = 0;

    ~YTRegisteredIndigeneThreeViewController() override;
    void viewDidLoad() override;
    void touchesBegan(plat::Point p) override;
    void backClick(plat::ViewPtr sender) override;
    // A completed swipe back keeps the texts as the back button does.
    void finishPanBack(plat::NavigationController& nav) override { Preservation(); }
    void textFieldDidChange(plat::ViewPtr sender);
    void NextCilck(plat::ViewPtr sender);
    void Preservation();
    bool textFieldShouldBeginEditing(plat::TextField& tf) override;
    bool textViewShouldBeginEditing(plat::TextView& tv) override;
    void textViewDidChangeSelection(plat::TextView& tv) override;
    void textViewDidChange(plat::TextView& tv) override;
    bool textViewShouldChangeTextInRange(plat::TextView& tv, plat::Range range, const std::string& text) override;
    void keyboardWillChangeFrame();
    void hideKeyboard();

private:
    // Both look up by the address of the text view and give null for a view that is not one of the
    // three.
    plat::LabelPtr hintOf(const plat::TextView& tv) const;
    plat::LabelPtr counterOf(const plat::TextView& tv) const;
};

class YTRegisteredIndigeneFourViewController : public ApplicationPageViewController,
                                               public plat::ImagePickerControllerDelegate {
public:
    PLAT_CLASS_NAME(YTRegisteredIndigeneFourViewController)
    static constexpr int64_t kCoverTag = 450;
    // This table and kSlotKeys run in parallel, with slot n at index n - 1. Tag 402 stands at
    // index 3, so it is slot 4 with the key "photo_1_3". A change of order in one table needs the
    // same change in the other. The first entry repeats kCoverTag.
    static constexpr int64_t kSlotTags[7] = {450, 400, 401, 402, 500, 501, 502};
    static constexpr const char* kSlotKeys[7] = {"present_photo", "photo_1_1", "photo_1_2", "photo_1_3",
                                                 "photo_2_1",     "photo_2_2", "photo_2_3"};
    // Slot 1..7 of a button tag; 0 for none.
    static int slotOfTag(int64_t tag);

    std::array<plat::ImagePtr, 7> photoImg;  // new pictures of slots 1..7
    // A new picture not uploaded yet; one already uploaded is not sent again
    // after going back from the submission and on again.
    std::array<bool, 7> pending{};
    int photoIndex = 0;
    plat::ButtonPtr photoBtn, nextBtn;
    std::shared_ptr<plat::ImageView> photoImgView, photoImgView1;
    plat::ViewPtr pictureView;

    void viewDidLoad() override;
    void PhotoCilck(plat::ViewPtr sender);
    void actionSheetClickedButtonAtIndex(plat::ActionSheet& sheet, int index) override;
    void imagePickerDidFinishPicking(plat::ImagePickerController& picker, const plat::PickedMedia& media) override;
    void imagePickerDidCancel(plat::ImagePickerController& picker) override;
    void NextCilck(plat::ViewPtr sender);
    void LoadDatas();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& answer);
    void LoginSuccessful(const plat::Value& answer) override;

private:
    void moveTheRest();
    void openSubmission();
    std::vector<size_t> sending_;  // slots of the upload under way
};

class YTRegisteredIndigeneSubmitViewController : public ApplicationPageViewController {
public:
    PLAT_CLASS_NAME(YTRegisteredIndigeneSubmitViewController)
    bool isLog = false;
    plat::ButtonPtr submitBtn;
    void viewDidLoad() override;
    void registerCilck(plat::ViewPtr sender);
    void LoadDatas();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& answer);
    void LoginSuccessful(const plat::Value& answer) override;
};

// The same function is declared in ApplicationRegistry.h. Repeating it is legal, but both
// signatures have to stay alike.
void registerApplicationScreens();

}  // namespace earlier

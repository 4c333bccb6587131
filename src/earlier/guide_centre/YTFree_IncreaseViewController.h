/*
 * Declares the screen on which a line is written or edited: a title, a summary, a price and a list
 * of text items for each day. The input lives in the members here, and the controller itself is
 * the table's data source and delegate as well as the delegate of the text inputs, so table rows
 * and typed text meet in one object. Whether freeID is empty decides between a new line and an
 * existing one. A save rests on two const helpers, one that names the first failed check and one
 * that builds the arguments.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Control.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "screenkit/YTBaseViewController.h"

namespace earlier {

class YTFree_IncreaseViewController : public YTBaseViewController,
                                      public plat::TableViewDataSource,
                                      public plat::TableViewDelegate,
                                      public plat::TextFieldDelegate,
                                      public plat::TextViewDelegate {
public:
    PLAT_CLASS_NAME(YTFree_IncreaseViewController)
    static constexpr const char* kSavedNotification = "YTFree_IncreaseViewController";
    // Taken together with kMaxDays, these ceilings allow 10 days of 10 items, so 100 items of 70
    // characters, or 7000 characters of item text beside the title and summary.
    static constexpr size_t kTitleLimit = 15, kSummaryLimit = 500, kItemLimit = 70, kItemsPerDay = 10;
    static constexpr int kMaxDays = 10;
    // The four values are distinct, so a shared handler can tell its sender by tag alone: dayCilck
    // and alertViewClickedButtonAtIndex each receive just the object that was tapped or answered.
    enum : int64_t { kAddDayTag = 400, kRemoveDayTag = 401, kLeaveAlertTag = 2000, kSaveAlertTag = 2001 };

    std::string freeID;
    // The outer index is the day and the inner one the item within it, both counted from 0,
    // whereas indexDay starts at 1.
    std::vector<std::vector<std::string>> dataArray;
    plat::Value dataDic;
    // Unset is a different state from an empty text, so test the optional before reading it.
    std::optional<std::string> moneyStr;
    int indexDay = 1;
    double CellHT = 0;
    int indexStatc = 0;
    // An existing line is saved only once its detail has loaded.
    bool detailLoaded = false;

    plat::TextFieldPtr ZYXtitleTxt;
    std::shared_ptr<plat::TextView> jieShaoTxtView;
    plat::LabelPtr jieShaoLab, tianshuLab, moneyTishiLab;
    std::shared_ptr<plat::TableView> tableView;
    plat::ButtonPtr addDayBtn, removeDayBtn, priceBtn;

    ~YTFree_IncreaseViewController() override;
    void viewDidLoad() override;
    // The mode is derived from freeID on each call and not stored, so assigning or clearing freeID
    // later switches the screen between new and existing at once.
    bool isEditing() const { return !freeID.empty(); }
    // Unsaved input is left only through the question of the back button.
    bool enablePanBack(plat::NavigationController&) override { return false; }
    void PreservationClick(plat::ViewPtr sender) override;
    void backClick(plat::ViewPtr sender) override;
    void alertViewClickedButtonAtIndex(plat::AlertView& alert, int index) override;
    void moneyCilck(plat::ViewPtr sender);
    void moneyNotif(const plat::Value& userInfo);
    void dayCilck(plat::ViewPtr sender);
    void addDeleteCilck(plat::ViewPtr sender);
    void changTxtCilkc(plat::ViewPtr sender);
    void touchesBegan(plat::Point p) override;
    void bianJiLoadDatas();
    void bianJiSuccessful(const plat::Value& answer);
    void bianJiFailure(const plat::Value& answer);
    void LoadData();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& answer);
    void LoginSuccessful(const plat::Value& answer) override;
    void keyboardWillChangeFrame(const plat::Value& info);
    void hideKeyboard();
    // The first failed check's message, or "" when the line may be saved.
    std::string firstFailedCheck() const;
    // Const like firstFailedCheck: neither can alter the input, so a save that is refused or fails
    // leaves what was typed as it was.
    plat::Value saveArguments() const;

    // table
    int numberOfSectionsInTableView(plat::TableView& tv) override;
    int numberOfRowsInSection(plat::TableView& tv, int section) override;
    plat::TableViewCellPtr cellForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& ip) override;
    std::optional<double> heightForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& ip) override;
    std::optional<double> heightForHeaderInSection(plat::TableView& tv, int section) override;
    plat::ViewPtr viewForHeaderInSection(plat::TableView& tv, int section) override;
    // text
    bool textFieldShouldChangeCharactersInRange(plat::TextField& tf, plat::Range range,
                                                const std::string& replacement) override;
    bool textFieldShouldBeginEditing(plat::TextField& tf) override;
    bool textFieldShouldReturn(plat::TextField& tf) override;
    bool textViewShouldBeginEditing(plat::TextView& tv) override;
    void textViewDidChange(plat::TextView& tv) override;
    void textViewDidChangeSelection(plat::TextView& tv) override;
    bool textViewShouldChangeTextInRange(plat::TextView& tv, plat::Range range, const std::string& text) override;

private:
    void showDayCount();
    void fitToKeyboard();
    // The text view callbacks receive the view and not its position, so the item has to be found
    // from the view. An empty result means that the view stands for no item, and callers must test
    // for it before indexing dataArray.
    std::optional<plat::IndexPath> itemOf(const plat::TextView& tv) const;
    double keyboardHeight_ = 0;
};

}  // namespace earlier

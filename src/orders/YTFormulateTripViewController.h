#pragma once
// The guide's itinerary editor for one order: a section per day, a row per
// item. Unsent edits are kept per order (not per account), together with the
// server's days they started from; a newer server itinerary replaces them.

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "screenkit/YTBaseViewController.h"

class YTFormulateTripTableViewCell;

class YTFormulateTripViewController : public YTBaseViewController,
                                      public plat::TableViewDataSource,
                                      public plat::TableViewDelegate,
                                      public plat::TextViewDelegate {
public:
    PLAT_CLASS_NAME(YTFormulateTripViewController)

    static constexpr size_t kItemLimit = 70;
    static constexpr const char* kSeparator = "☠";
    static constexpr const char* kPickUpText = "接/送机";

    ~YTFormulateTripViewController() override;

    // Set by the opener: the order (only "id" is read).
    plat::Value guidDic = plat::Value::object();
    // "制定" for a first itinerary, "修改" for one the traveller rejected.
    std::string jiemianCtr;

    plat::TableViewPtr tableView;
    // The days as edited (objects only); set by a load or the stored copy.
    plat::Value dataArray = plat::Value::array();
    // A submission was started: a re-login repeats it rather than the load.
    bool isfalg = false;
    double CellHT = 0;

    // The user-defaults key of the unsent copy: the order.
    static std::string unsentKey(const std::string& orderId);
    std::string unsentKey() const;

    void viewDidLoad() override;
    void backClick(plat::ViewPtr sender) override;
    void finishPanBack(plat::NavigationController& nav) override;
    void LoginSuccessful(const plat::Value& answer) override;

    void LoadDatas();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& answer);
    void submitCilck(plat::ViewPtr sender);
    void SubmitLoadDatas();
    void SubmitSuccessful(const plat::Value& answer);
    void SubmitFailure(const plat::Value& answer);
    void addDeleteCilck(plat::ViewPtr sender);
    void keyboardWillChangeFrame(const plat::Notification& note);
    void hideKeyboard(const plat::Notification& note);
    void Preservation();
    void tap();

    // Table.
    int numberOfSectionsInTableView(plat::TableView& tv) override;
    int numberOfRowsInSection(plat::TableView& tv, int section) override;
    plat::TableViewCellPtr cellForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(plat::TableView& tv, int section) override;
    plat::ViewPtr viewForHeaderInSection(plat::TableView& tv, int section) override;

    // Item rows.
    void textViewDidChange(plat::TextView& tv) override;
    void textViewDidBeginEditing(plat::TextView& tv) override;
    void textViewDidEndEditing(plat::TextView& tv) override;
    void textViewDidChangeSelection(plat::TextView& tv) override;
    bool textViewShouldChangeTextInRange(plat::TextView& tv, plat::Range range, const std::string& replacement) override;

    // The items of a day: its content split at the separator, empty ones included.
    static std::vector<std::string> itemsOf(const plat::Value& day);
    static bool isPickUpDay(const plat::Value& day) { return day["travel_type"].intValue() == 0; }
    // "yyyyMMdd" written "yyyy-MM-dd", else empty.
    static std::string dayText(const plat::Value& day);
    // The same days as far as the itinerary goes (ids, dates, contents, states, kinds).
    static bool sameDays(const plat::Value& a, const plat::Value& b);

private:
    // The row of a view inside an item cell, while that cell shows a row.
    std::optional<plat::IndexPath> rowOf(const plat::View* v, std::shared_ptr<YTFormulateTripTableViewCell>* cell = nullptr);
    void setItems(int section, const std::vector<std::string>& items);
    void showDays(plat::Value days);
    void scrollToEditedRow();

    // Where this screen keeps its unsent copy (fixed when it opens).
    std::string storeKey_;
    // A load or stored copy set the list (else leaving stores nothing).
    bool listSet_ = false;
    // The server's days when the editing began, kept with the unsent copy.
    plat::Value base_ = plat::Value::array();
    // Showing a stored copy the server has not yet been asked about.
    bool copyUnchecked_ = false;
    // The row whose item is being edited, kept in step with added and deleted rows.
    std::optional<plat::IndexPath> editingPath_;
    // An item began editing in the touch now being handled.
    bool focusedByTouch_ = false;
    // Submitted: the pop that follows stores nothing.
    bool submitted_ = false;
};

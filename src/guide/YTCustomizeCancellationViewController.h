/*
 * Declares the editor together with the table row it fills. The row has no logic about tiers: the
 * controller sets its labels, button tags and targets, and acts as data source and delegate for
 * the table, the picker and the name field. Button handlers work back from a tag to a tier, change
 * customizeAry and then refresh the controls concerned. Selections on the picker are held apart
 * from the tiers until they are confirmed.
 */
#pragma once
// The custom cancellation policy: a name and three tiers of days before
// departure with the refunded per cent, stepped within their rules, and a
// fixed fourth tier shown below; "保存" sends it to "/backorder/add".

#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "screenkit/YTBaseViewController.h"
#include "rules/AnswerCounts.h"

// Its parts are public because the controller fills and wires them; the row itself only places
// them and supplies their images.
class YTCancellationTableViewCell : public plat::TableViewCell {
public:
    explicit YTCancellationTableViewCell(const std::string& reuseIdentifier);
    PLAT_CLASS_NAME(YTCancellationTableViewCell)

    plat::LabelPtr topLab, dayLab, bomLab;
    plat::ButtonPtr jianBtn, addBtn, biLiBtn;

    void setSelected(bool selected, bool animated) override;
    void layoutSubviews() override;
};

class YTCustomizeCancellationViewController : public YTBaseViewController,
                                              public plat::TableViewDataSource,
                                              public plat::TableViewDelegate,
                                              public plat::TextFieldDelegate,
                                              public plat::PickerViewDataSource,
                                              public plat::PickerViewDelegate {
public:
    PLAT_CLASS_NAME(YTCustomizeCancellationViewController)
    enum : int64_t { kPlus = 300, kMinus = 400, kPercent = 500, kCover = 700, kSheet = 701, kSheetCancel = 800, kSheetDone = 801 };
    // Counted in UTF-16 units, as truncateUtf16 does, so a character outside the basic plane takes
    // two.
    static constexpr size_t kNameLength = 10;

    // Exactly three tiers, days and per cents both strictly falling. The handlers count on three:
    // they use the indices 0 to 2 and compare each tier with its neighbours.
    plat::Value customizeAry = plat::Value::array({plat::Value::object({{"day", "20"}, {"percentage", "100"}}),
                                                   plat::Value::object({{"day", "15"}, {"percentage", "50"}}),
                                                   plat::Value::object({{"day", "10"}, {"percentage", "20"}})});
    // Kept as text, since an entry serves as the picker's title and, once confirmed, as the tier's
    // value.
    plat::Value percentageAry = plat::Value::array({"100", "90", "80", "70", "60", "50", "40", "30", "20", "10"});
    // Unset until the picker first reports a row, and an empty string after a cancel; both mean
    // that nothing is chosen.
    std::optional<std::string> percentageStr;
    // The tier the sheet was opened for, 0 to 2.
    int percentageIndex = 0;
    plat::TextFieldPtr nameTxt;
    plat::LabelPtr footerLab;
    plat::TableViewPtr tableView;

    static plat::AttributedString AttributedColorStr(const std::string& a, const std::string& b, const std::string& c);
    // The tiers as sent: "day,percentage" each, tier 1 first.
    plat::Value backorder() const;

    void viewDidLoad() override;
    void PreservationClick(plat::ViewPtr sender) override;
    void LoadDatas();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    void LoginSuccessful(const plat::Value& answer) override;
    void addCilck(plat::ViewPtr sender);
    void LessCilck(plat::ViewPtr sender);
    void percentageCilck(plat::ViewPtr sender);
    void CaneladdDoneCilck(plat::ViewPtr sender);
    void cancelPickerView();
    void changTxtCilkc(plat::ViewPtr sender);

    int numberOfRowsInSection(plat::TableView& tv, int section) override;
    plat::TableViewCellPtr cellForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override;
    bool textFieldShouldChangeCharactersInRange(plat::TextField& tf, plat::Range range,
                                                const std::string& replacement) override;
    bool textFieldShouldReturn(plat::TextField& tf) override;
    int numberOfComponentsInPickerView(plat::PickerView& pv) override { return 1; }
    int numberOfRowsInComponent(plat::PickerView& pv, int component) override;
    std::string titleForRow(plat::PickerView& pv, int row, int component) override;
    void didSelectRow(plat::PickerView& pv, int row, int component) override;

private:
    // Looks a row button up by kPlus, kMinus or kPercent plus the row.
    plat::ButtonPtr button(int64_t tag) const;
    // Reads without a range check of its own, so callers pass 0 to 2.
    int day(int tier) const { return rules::boundedInt(customizeAry[size_t(tier)]["day"]); }
    int percent(int tier) const { return rules::boundedInt(customizeAry[size_t(tier)]["percentage"]); }
    // Moves one tier's day by delta, +1 or -1; the sign also decides which tag base applies.
    void step(plat::ViewPtr sender, int delta);
    void setFooter();
};

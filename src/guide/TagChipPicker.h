#pragma once
// Shared by the tag pickers: the chosen tags, then the pool the server offers,
// as rounded chips; a tap moves a tag across. At most seven tags; the custom
// chip standing last opens a custom-tag form, whose new tag comes back by
// notification. Every change is posted with {"biaoQian": the chosen tags}.
// Also the custom-tag form itself: a name of at most seven characters, sent
// to the server and handed back to the picker.

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/ui/TextField.h"
#include "screenkit/YTBaseViewController.h"

class TagChipPicker : public YTBaseViewController {
public:
    ~TagChipPicker() override;
    static constexpr size_t kMaxTags = 7;

    plat::Value addArray = plat::Value::array();   // the chosen tags, then the custom chip
    plat::Value quanArray = plat::Value::array();  // the pool
    plat::ViewPtr addView, quanView, quanBiaoView;

    // The chosen tags without the custom chip.
    plat::Value selection() const;

    void viewDidLoad() override;
    virtual void LoadData() = 0;
    void Failure(const plat::Value& failure);
    void LoginSuccessful(const plat::Value& answer) override;
    void biaoqianView();
    void quanBiaoqianView();
    void quXiaoCilck(plat::ViewPtr sender);
    void addCilck(plat::ViewPtr sender);
    void ZDYNotif(const plat::Notification& n);

protected:
    struct Kind {
        const char* title;
        const char* changedNotification;
        const char* addedNotification;  // posted by the custom-tag form
        const char* textKey;            // the record key of a tag's text
    };
    explicit TagChipPicker(Kind kind) : kind_(kind) {}

    virtual plat::Value customRecord() const = 0;
    virtual std::shared_ptr<plat::ViewController> customForm() const = 0;
    virtual bool sameTag(const plat::Value& a, const plat::Value& b) const = 0;
    // Whether a tag handed back by the custom form is taken (room permitting).
    virtual bool takesCustom(const plat::Value&) const { return true; }
    // Whether a full choice refuses a tag handed back by the custom form.
    virtual bool limitsCustom() const { return true; }
    // The server's pool, less the tags already chosen.
    void takePool(const plat::Value& records);

private:
    // Lays the chips out in the container; its height follows.
    void layChips(const plat::ViewPtr& container, const plat::Value& records, bool chosen);
    void changed();
    bool full() const { return addArray.count() > kMaxTags; }
    Kind kind_;
    bool observingCustom_ = false;
};

class CustomTagForm : public YTBaseViewController, public plat::TextFieldDelegate {
public:
    static constexpr size_t kMaxLength = 7;

    plat::TextFieldPtr desTitetxt;

    void viewDidLoad() override;
    void touchesBegan(plat::Point p) override;
    void PreservationClick(plat::ViewPtr sender) override;
    virtual void LoadData() = 0;
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    void LoginSuccessful(const plat::Value& answer) override;
    void changTxtCilkc(plat::ViewPtr sender);
    bool textFieldShouldChangeCharactersInRange(plat::TextField& tf, plat::Range range,
                                                const std::string& replacement) override;
    bool textFieldShouldReturn(plat::TextField& tf) override;

protected:
    explicit CustomTagForm(const char* addedNotification) : addedNotification_(addedNotification) {}
    // The record handed to the picker for the server's answer body.
    virtual plat::Value addedTag(const plat::Value& body) const = 0;
    std::string sentName_;

private:
    const char* addedNotification_;
};

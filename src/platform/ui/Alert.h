#pragma once
// Alerts and sheets. Shown ones sit in the key window's list (the driver reads
// it); pressing a button takes the alert off the list, then tells the
// delegate or runs the action's handler.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace plat {

class AlertBase {
public:
    enum class Kind { Alert, ActionSheet };
    virtual ~AlertBase() = default;

    virtual Kind alertKind() const = 0;
    virtual std::string alertTitle() const = 0;
    virtual std::string alertMessage() const = 0;
    // Button titles by index.
    virtual std::vector<std::string> buttonTitles() const = 0;
    virtual std::vector<TextFieldPtr> alertTextFields() const { return {}; }
    // -1 when there is none.
    virtual int cancelIndex() const { return -1; }
    // A person pressing the button: false when there is no such button.
    virtual bool pressButtonAtIndex(int index) = 0;
    // The first button with this title.
    bool pressButton(std::string_view title);
    bool isShown() const { return shown_; }

    // The screen the alert belongs to: the one that presented it, or the
    // screen that is its delegate. When that screen (or the container it is
    // in) leaves its stack, the alert goes with it unanswered: a button
    // pressed later would speak for a screen that is gone.
    void setOwner(const std::shared_ptr<ViewController>& screen) { owner_ = screen; }
    std::shared_ptr<ViewController> owner() const { return owner_.lock(); }
    // Takes away, pressing no button, every alert shown that belongs to the
    // screen or to one inside it.
    static void withdrawAlertsOf(ViewController& leaving);

protected:
    friend class Window;
    // Takes the alert off the key window.
    void takeDown();
    // Gone without an answer, its screen having left.
    virtual void withdraw() { takeDown(); }
    bool shown_ = false;
    std::weak_ptr<ViewController> owner_;
};

// ---- delegate style alert ----

class AlertView;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView& alert, int index) {}
    virtual void alertViewWillDismissWithButtonIndex(AlertView& alert, int index) {}
    virtual void alertViewDidDismissWithButtonIndex(AlertView& alert, int index) {}
    virtual void alertViewCancel(AlertView& alert) {}
};

enum class AlertViewStyle { Default, SecureTextInput, PlainTextInput, LoginAndPasswordInput };

class AlertView : public View, public AlertBase {
public:
    // The cancel button (when given) is index 0, the others follow.
    AlertView(std::string title, std::string message, const std::shared_ptr<AlertViewDelegate>& delegate,
              std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles = {});
    AlertView() = default;
    std::string className() const override { return "AlertView"; }

    std::string title;
    std::string message;
    int addButtonWithTitle(std::string t);
    int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
    std::string buttonTitleAtIndex(int i) const;
    int cancelButtonIndex = -1;
    int firstOtherButtonIndex() const;

    AlertViewStyle alertViewStyle() const { return style_; }
    void setAlertViewStyle(AlertViewStyle s);
    // The input fields of the style (login: 0 login, 1 password); null otherwise.
    TextFieldPtr textFieldAtIndex(int i) const;

    void setDelegate(const std::shared_ptr<AlertViewDelegate>& d) {
        delegate_ = d;
        selfDelegate_ = nullptr;
    }
    std::shared_ptr<AlertViewDelegate> delegate() const;

    // Shows on the key window.
    void show();
    bool isVisible() const { return shown_; }
    // The program closing it: no click is reported, only the dismiss calls.
    void dismissWithClickedButtonIndex(int index, bool animated);

    Kind alertKind() const override { return Kind::Alert; }
    std::string alertTitle() const override { return title; }
    std::string alertMessage() const override { return message; }
    std::vector<std::string> buttonTitles() const override { return buttons_; }
    std::vector<TextFieldPtr> alertTextFields() const override { return fields_; }
    int cancelIndex() const override { return cancelButtonIndex; }
    bool pressButtonAtIndex(int index) override;

protected:
    // A kind that is its own delegate says so in its constructor, before any
    // owner exists to point at; setDelegate replaces it as any delegate.
    void delegateToSelf(AlertViewDelegate* self) {
        delegate_.reset();
        selfDelegate_ = self;
    }

private:
    std::vector<std::string> buttons_;
    std::vector<TextFieldPtr> fields_;
    AlertViewStyle style_ = AlertViewStyle::Default;
    std::weak_ptr<AlertViewDelegate> delegate_;
    AlertViewDelegate* selfDelegate_ = nullptr;
};

// ---- delegate style action sheet ----

class ActionSheet;

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) {}
    virtual void actionSheetWillDismissWithButtonIndex(ActionSheet& sheet, int index) {}
    virtual void actionSheetDidDismissWithButtonIndex(ActionSheet& sheet, int index) {}
    virtual void actionSheetCancel(ActionSheet& sheet) {}
};

enum class ActionSheetStyle { Automatic, Default, BlackTranslucent, BlackOpaque };

class ActionSheet : public View, public AlertBase {
public:
    // Button order: the destructive one (index 0), the others, the cancel one last.
    ActionSheet(std::string title, const std::shared_ptr<ActionSheetDelegate>& delegate,
                std::optional<std::string> cancelButtonTitle, std::optional<std::string> destructiveButtonTitle,
                std::vector<std::string> otherButtonTitles = {});
    ActionSheet() = default;
    std::string className() const override { return "ActionSheet"; }

    std::string title;
    ActionSheetStyle actionSheetStyle = ActionSheetStyle::Automatic;
    int addButtonWithTitle(std::string t);
    int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
    std::string buttonTitleAtIndex(int i) const;
    int cancelButtonIndex = -1;
    int destructiveButtonIndex = -1;
    int firstOtherButtonIndex() const;

    void setDelegate(const std::shared_ptr<ActionSheetDelegate>& d) { delegate_ = d; }
    std::shared_ptr<ActionSheetDelegate> delegate() const { return delegate_.lock(); }

    // Shown on the view's window (or the key window).
    void showInView(const ViewPtr& view);
    bool isVisible() const { return shown_; }
    void dismissWithClickedButtonIndex(int index, bool animated);

    Kind alertKind() const override { return Kind::ActionSheet; }
    std::string alertTitle() const override { return title; }
    std::string alertMessage() const override { return {}; }
    std::vector<std::string> buttonTitles() const override { return buttons_; }
    int cancelIndex() const override { return cancelButtonIndex; }
    bool pressButtonAtIndex(int index) override;

private:
    std::vector<std::string> buttons_;
    std::weak_ptr<ActionSheetDelegate> delegate_;
};

// ---- block style ----

enum class AlertActionStyle { Default, Cancel, Destructive };
enum class AlertControllerStyle { ActionSheet, Alert };

struct AlertAction {
    std::string title;
    AlertActionStyle style = AlertActionStyle::Default;
    std::function<void(const AlertAction&)> handler;
    bool enabled = true;
};

// Shown by presentViewController; buttons in the order the actions were added.
class AlertController : public ViewController, public AlertBase {
public:
    AlertController(std::string title, std::string message, AlertControllerStyle style);
    static std::shared_ptr<AlertController> create(std::string title, std::string message,
                                                   AlertControllerStyle style = AlertControllerStyle::Alert) {
        return std::make_shared<AlertController>(std::move(title), std::move(message), style);
    }
    std::string className() const override { return "AlertController"; }

    // The title is the controller's own `title`.
    std::string message;
    AlertControllerStyle preferredStyle() const { return style_; }

    void addAction(AlertAction a);
    const std::vector<AlertAction>& actions() const { return actions_; }
    void addTextField(const std::function<void(TextField&)>& configure = {});
    const std::vector<TextFieldPtr>& textFields() const { return fields_; }

    Kind alertKind() const override {
        return style_ == AlertControllerStyle::Alert ? Kind::Alert : Kind::ActionSheet;
    }
    std::string alertTitle() const override { return title; }
    std::string alertMessage() const override { return message; }
    std::vector<std::string> buttonTitles() const override;
    std::vector<TextFieldPtr> alertTextFields() const override { return fields_; }
    int cancelIndex() const override;
    // Dismisses, then runs the handler; a disabled action does nothing.
    bool pressButtonAtIndex(int index) override;

protected:
    void withdraw() override;

private:
    AlertControllerStyle style_;
    std::vector<AlertAction> actions_;
    std::vector<TextFieldPtr> fields_;
};

}  // namespace plat

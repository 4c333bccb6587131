#pragma once
// The outside application's own page, as a person meets it in the program's
// window: WeChat Pay, Alipay or WeChat's log-in page, shown over the screen
// that called on it. It shows what the request carries and offers the
// answers the application would give; a button dismisses the sheet and then
// runs its answer, which goes back to the program the way the application
// answers (its address handed to the application, or the payment's callback).

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/ViewController.h"

namespace plat {

class ServiceSheet : public ViewController {
public:
    struct Choice {
        std::string title;
        enum class Kind { Primary, Plain, Cancel } kind = Kind::Plain;
        std::function<void()> answer;
    };

    // title: the application's page ("微信支付"); amount: shown large when
    // not empty; rows: (label, value) pairs; choices top to bottom, one of
    // them the cancel choice that Escape presses.
    ServiceSheet(std::string title, std::string amount, std::vector<std::pair<std::string, std::string>> rows,
                 std::vector<Choice> choices, Color accent);
    std::string className() const override { return "ServiceSheet"; }

    const std::string& sheetTitle() const { return title_; }
    const std::string& amount() const { return amount_; }
    const std::vector<std::pair<std::string, std::string>>& rows() const { return rows_; }
    std::vector<std::string> choiceTitles() const;

    // Over whatever is in front on the key window; false when nothing can present it.
    bool show();
    bool isShowing() const { return presentingViewController() != nullptr; }
    // A person pressing the choice of this title: the sheet goes, then the
    // answer runs. False when there is no such choice or it was answered.
    bool choose(const std::string& title);
    // The cancel choice (Escape).
    bool cancel();
    // Taken down without an answer (the other side answered some other way).
    void close();

    void viewDidLoad() override;

private:
    bool press(size_t index);
    std::string title_, amount_;
    std::vector<std::pair<std::string, std::string>> rows_;
    std::vector<Choice> choices_;
    Color accent_;
    bool answered_ = false;
};

// "a=\"1\"&b=2" → [(a, 1), (b, 2)]: the fields of a signed order text, quotes taken off.
std::vector<std::pair<std::string, std::string>> orderStringFields(const std::string& orderString);

}  // namespace plat

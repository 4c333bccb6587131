/*
 * Shows a card at the bottom of the window with a title, an optional amount, rows and buttons, and
 * turns one press into one answer. A button, a choice by title and cancel all end in press, which
 * marks the sheet answered, takes it down and then runs the chosen callback; close marks it
 * answered without running any. The sheet must be owned by a shared_ptr, because showing and
 * pressing take shared pointers to it. orderStringFields stands apart and splits an order text
 * into name and value pairs.
 */
#include "platform/services/ServiceSheet.h"

#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

namespace plat {

ServiceSheet::ServiceSheet(std::string title, std::string amount, std::vector<std::pair<std::string, std::string>> rows,
                           std::vector<Choice> choices, Color accent)
    : title_(std::move(title)), amount_(std::move(amount)), rows_(std::move(rows)), choices_(std::move(choices)),
      accent_(accent) {
    // The calling screen stays in sight under it, as the application's page slides over it.
    modalPresentationStyle = ModalPresentationStyle::OverFullScreen;
}

std::vector<std::string> ServiceSheet::choiceTitles() const {
    std::vector<std::string> out;
    for (const auto& c : choices_) out.push_back(c.title);
    return out;
}

// Lays the card out from top to bottom, with y as the next free offset inside it. An amount, two
// rows, a primary and a cancel button give 60+56+2*28+14+52+44+8 = 290, the card's height.
void ServiceSheet::viewDidLoad() {
    auto root = view();
    root->accessibilityIdentifier = "serviceSheet";
    const double W = root->bounds().width(), H = root->bounds().height();
    // Touches on the dimmed screen stop here: the other application has the person's attention.
    root->setBackgroundColor(Color::white(0, 0.4));
    root->setUserInteractionEnabled(true);

    const double margin = 8, cardW = W - 2 * margin, inset = 16;
    // Starts with no height, since that depends on the content; the final frame is set at the end.
    // Children are placed relative to the card, so moving it later does not disturb them.
    auto card = std::make_shared<View>(Rect{margin, 0, cardW, 0});
    card->setBackgroundColor(Color::white());
    card->setCornerRadius(12);
    card->setClipsToBounds(true);

    auto title = std::make_shared<Label>(Rect{inset, 0, cardW - 2 * inset, 48});
    title->setText(title_);
    title->font = Font::boldSystem(17);
    title->textAlignment = TextAlignment::Center;
    card->addSubview(title);
    auto line = std::make_shared<View>(Rect{0, 48, cardW, 0.5});
    line->setBackgroundColor(Color::rgb(220, 220, 220));
    card->addSubview(line);
    double y = 60;

    if (!amount_.empty()) {
        auto amount = std::make_shared<Label>(Rect{inset, y, cardW - 2 * inset, 44});
        amount->setText("￥" + amount_);
        amount->font = Font::boldSystem(32);
        amount->textAlignment = TextAlignment::Center;
        // A long amount shrinks to half its size at most, then is cut with "…":
        // never so small that it vanishes.
        amount->adjustsFontSizeToFitWidth = true;
        amount->minimumScaleFactor = 0.5;
        card->addSubview(amount);
        y += 56;
    }
    for (const auto& [name, value] : rows_) {
        const double labelW = 96;
        auto left = std::make_shared<Label>(Rect{inset, y, labelW, 26});
        left->setText(name);
        left->font = Font::system(14);
        left->textColor = Color::gray();
        card->addSubview(left);
        // Takes the width the name leaves: with cardW 360 it starts at 112 and is 232 wide, ending
        // at 344, the right inset.
        auto right = std::make_shared<Label>(Rect{inset + labelW, y, cardW - 2 * inset - labelW, 26});
        right->setText(value);
        right->font = Font::system(14);
        right->textAlignment = TextAlignment::Right;
        right->adjustsFontSizeToFitWidth = true;
        right->minimumScaleFactor = 0.8;
        card->addSubview(right);
        y += 28;
    }
    y += 14;

    // The sheet owns its view and so the buttons; a strong pointer in their handlers would close a
    // cycle and keep the sheet alive for good.
    std::weak_ptr<ViewController> weak = weak_from_this();
    for (size_t i = 0; i < choices_.size(); ++i) {
        const auto& c = choices_[i];
        auto button = std::make_shared<Button>(Rect{inset, y, cardW - 2 * inset, 44});
        button->setTitle(c.title);
        if (c.kind == Choice::Kind::Primary) {
            button->setBackgroundColor(accent_);
            button->setCornerRadius(6);
            button->setTitleColor(Color::white());
            button->titleLabel()->font = Font::boldSystem(17);
        } else {
            button->setTitleColor(c.kind == Choice::Kind::Cancel ? Color::gray() : Color::rgb(87, 107, 149));
            button->titleLabel()->font = Font::system(16);
        }
        button->addTarget(
            [weak, i](const ViewPtr&) {
                if (auto me = std::static_pointer_cast<ServiceSheet>(weak.lock())) me->press(i);
            },
            TouchUpInside);
        card->addSubview(button);
        // Buttons are 44 high. A filled one gets 8 more below it so that its background stands
        // clear of the next.
        y += c.kind == Choice::Kind::Primary ? 52 : 44;
    }
    y += 8;
    // With H 600 and y 290 the top lies at 302, leaving the margin of 8 beneath.
    card->setFrame({margin, H - margin - y, cardW, y});
    root->addSubview(card);
}

bool ServiceSheet::show() {
    auto window = Window::keyWindow();
    auto presenter = window ? window->topPresentedViewController() : nullptr;
    if (!presenter) return false;
    presenter->presentViewController(shared_from_this(), false);
    return isShowing();
}

bool ServiceSheet::press(size_t index) {
    if (answered_ || index >= choices_.size()) return false;
    // Set before the dismissal and the callback, so a second press, even one made from inside the
    // answer, is turned away.
    answered_ = true;
    auto answer = choices_[index].answer;
    // The dismissal may drop the last other owner; this pointer, also held by the completion,
    // keeps the sheet alive until the answer has run.
    auto keep = shared_from_this();
    // As the application's page goes, a quick second click meant for it
    // presses nothing of the screen coming back under it.
    if (isShowing() && isViewLoaded()) sheetGoes(*view());
    // The person is back in the program before its answer arrives.
    if (isShowing())
        dismissViewControllerAnimated(false, [keep, answer] {
            if (answer) answer();
        });
    else if (answer)
        answer();
    return true;
}

bool ServiceSheet::choose(const std::string& title) {
    for (size_t i = 0; i < choices_.size(); ++i)
        if (choices_[i].title == title) return press(i);
    return false;
}

bool ServiceSheet::cancel() {
    for (size_t i = 0; i < choices_.size(); ++i)
        if (choices_[i].kind == Choice::Kind::Cancel) return press(i);
    return false;
}

void ServiceSheet::close() {
    // Set even when the sheet is not showing, so a later press cannot run an answer.
    answered_ = true;
    if (isShowing()) dismissViewControllerAnimated(false);
}

std::vector<std::pair<std::string, std::string>> orderStringFields(const std::string& orderString) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t start = 0;
    // The bound includes size() so that the last pair sets start past the end: for a="1"&b=2, of 9
    // characters, start goes 0, 6, 10. An empty piece has no "=" and is skipped.
    while (start <= orderString.size()) {
        size_t amp = orderString.find('&', start);
        if (amp == std::string::npos) amp = orderString.size();
        const std::string pair = orderString.substr(start, amp - start);
        // Splits at the first "=", so a value may hold more of them. Pieces without a name are
        // dropped, and repeated names are kept in order.
        const size_t eq = pair.find('=');
        if (eq != std::string::npos && eq > 0) {
            std::string value = pair.substr(eq + 1);
            // The length check keeps a lone quote, which is both first and last character, from
            // being taken for a pair.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
            out.emplace_back(pair.substr(0, eq), value);
        }
        start = amp + 1;
    }
    return out;
}

}  // namespace plat

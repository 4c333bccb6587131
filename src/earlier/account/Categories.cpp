#include "earlier/account/Categories.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/foundation/IcuModule.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/Text.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/View.h"

using namespace plat;

namespace earlier {

namespace DismissKeyboard {

void setupForDismissKeyboard(const ViewControllerPtr& screen) {
    if (!screen) return;
    // Each call adds a recogniser and a pair of observations of its own.
    std::weak_ptr<ViewController> weak = screen;
    auto tap = std::make_shared<TapGestureRecognizer>([weak](const GestureRecognizerPtr&) {
        if (auto s = weak.lock()) tapAnywhereToDismissKeyboard(*s);
    });
    auto& center = NotificationCenter::defaultCenter();
    // The screen owns the observations, so they end with it.
    center.addObserver(screen, kKeyboardWillShowNotification, [weak, tap](const Notification&) {
        if (auto s = weak.lock()) {
            s->view()->removeGestureRecognizer(tap);
            s->view()->addGestureRecognizer(tap);
        }
    });
    center.addObserver(screen, kKeyboardWillHideNotification, [weak, tap](const Notification&) {
        if (auto s = weak.lock()) s->view()->removeGestureRecognizer(tap);
    });
}

void tapAnywhereToDismissKeyboard(ViewController& screen) { screen.view()->endEditing(true); }

}  // namespace DismissKeyboard

namespace {

// The whole text's upper case, as Unicode maps it ("ﬀ" is "FF", "ß" "SS");
// A-Z alone when ICU cannot be had.
std::string upperCased(const std::string& text) {
    std::string out;
    if (const GuideIcuTable* t = icu();
        t && t->transliterate("Any-Upper", text.data(), int32_t(text.size()), appendUtf8Sink, &out))
        return out;
    return toUpperAscii(text);
}

}  // namespace

bool isChinese(std::string_view text) { return matchesWhole("(^[\\u4e00-\\u9fa5]+$)", text); }

Color htmlColorWithAlpha(std::string_view text, double alpha) {
    // Every blank and line break at either end, as any text field's are trimmed (U+3000, U+00A0, U+2028 …).
    std::string s = upperCased(trim(text));
    if (s.size() < 6) return Color::clear();
    if (s.rfind("0X", 0) == 0) s.erase(0, 2);
    if (s.rfind("#", 0) == 0) s.erase(0, 1);
    if (s.size() != 6 || !std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c); }))
        return Color::clear();
    auto channel = [&](size_t at) { return std::stoi(s.substr(at, 2), nullptr, 16); };
    return Color::rgb(channel(0), channel(2), channel(4), alpha);
}

ImagePtr Image(const std::string& name) {
    auto image = imageNamed(name);
    return isPlaceholderImage(image) ? nullptr : image;
}

}  // namespace earlier

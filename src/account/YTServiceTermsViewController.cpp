/*
 * Stacks one label per agreement section in a scroll view and offers the first section's body as a
 * separate text.
 */
#include "account/YTServiceTermsViewController.h"

#include "account/InfoPageTexts.h"

using namespace plat;

AttributedString YTServiceTermsViewController::AttributedStr(const std::string& heading, const std::string& body) {
    return infotext::sectionText(heading, body);
}

std::string YTServiceTermsViewController::disclaimerText() {
    // Drops the first byte, so the body must not be empty: substr(1) on an empty string throws.
    return infotext::agreement().front().second.substr(1);
}

void YTServiceTermsViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    root->addSubview(addNav("用户使用协议", kLeftBack, kNone));
    const Rect b = root->bounds();
    scrollView = infotext::pageScrollView(b.width(), b.height(), true);
    root->addSubview(scrollView);

    const double width = scrollView->bounds().width();
    double y = 0;
    for (const auto& [heading, body] : infotext::agreement()) {
        auto label = infotext::sectionLabel(AttributedStr(heading, body), width, y);
        scrollView->addSubview(label);
        sectionLabs.push_back(label);
        // The label is already in the list, so a size of 1 marks the first section. When hidden it
        // stays in the list with alpha 0 and the next label starts at 0; otherwise a label ending
        // at 300 puts the next at 320.
        const bool hiddenDisclaimer = isRegister && sectionLabs.size() == 1;
        if (hiddenDisclaimer) label->setAlpha(0);
        // from registration the agreement proper starts at the top
        y = hiddenDisclaimer ? 0 : label->frame().maxY() + 20;
    }
    scrollView->setContentSize({width, y});
}

#pragma once
// The base of the application's panes and panels: a toast over the view and
// the text measuring the screens also have.

#include <string>

#include "platform/ui/Font.h"
#include "platform/ui/View.h"

class YTBaseView : public plat::View {
public:
    YTBaseView() = default;
    explicit YTBaseView(plat::Rect frame) : plat::View(frame) {}
    PLAT_CLASS_NAME(YTBaseView)

    // A toast 64 points above the view's centre: shows from 0.3 s, fades from
    // 1.5 s, gone at 1.8 s. A cover takes the view's touches until 1.5 s.
    void alertString(const std::string& msg);
    void HideArrow(const plat::ViewPtr& view);
    void ShowArrow(const plat::ViewPtr& view);

    // The text's size within maxSize, word-wrapped, each side rounded up.
    static plat::Size labelAutoCalculateRectWith(const std::string& text, const plat::Font& font,
                                                 plat::Size maxSize);
};

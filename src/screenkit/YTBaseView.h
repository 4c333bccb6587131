#pragma once
// The base of the application's panes and panels: a toast over the view and
// the text measuring the screens also have.

#include <string>

#include "platform/ui/Font.h"
#include "platform/ui/ScrollView.h"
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

    // An empty list whose load failed shows the load-failed picture and text
    // where its rows would be, moving with a pull-down (its way to try again);
    // rows arriving take it away. Added once.
    static void showListLoadFailed(plat::ScrollView& list);
    static void hideListLoadFailed(plat::ScrollView& list);
    static constexpr int64_t kListLoadFailedTag = 10086;

    // The text's size within maxSize, word-wrapped, each side rounded up.
    static plat::Size labelAutoCalculateRectWith(const std::string& text, const plat::Font& font,
                                                 plat::Size maxSize);
};

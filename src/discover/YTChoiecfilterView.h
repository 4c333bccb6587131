#pragma once
// The filter panel that slides over the root screen for panes 0 and 1: a
// server page whose results come back through FilterDelegate.

#include <memory>

#include "platform/foundation/Value.h"
#include "platform/ui/WebView.h"
#include "shell/YTBaseView.h"

class FilterDelegate {
public:
    virtual ~FilterDelegate() = default;
    // index 1: cities; any other: featured lines.
    virtual void filterContentArray(const plat::Value& array, int64_t index) {}
    virtual void closeFilter() {}
};

class YTChoiecfilterView : public YTBaseView {
public:
    explicit YTChoiecfilterView(plat::Rect frame);
    PLAT_CLASS_NAME(YTChoiecfilterView)

    std::weak_ptr<FilterDelegate> delegate;
    plat::WebViewPtr webView;
};

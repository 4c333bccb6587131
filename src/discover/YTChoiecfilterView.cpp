#include "discover/YTChoiecfilterView.h"

using namespace plat;

YTChoiecfilterView::YTChoiecfilterView(Rect frame) : YTBaseView(frame) {
    webView = std::make_shared<WebView>(Rect{0, 0, frame.width(), frame.height()});
    addSubview(webView);
}

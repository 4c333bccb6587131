#include "shell/YTActivityViewController.h"

#include "platform/media/ImageCodec.h"
#include "platform/ui/ScrollView.h"

using namespace plat;

void YTActivityViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    auto bar = addNav("", kLeftBack, kNone);
    root->addSubview(bar);

    const double w = root->bounds().width(), h = root->bounds().height();
    webView = std::make_shared<WebView>(Rect{0, 0, w, h});
    webView->scalesPageToFit = true;
    webView->scrollView()->bounces = false;
    webView->scrollView()->showsVerticalScrollIndicator = false;
    root->addSubview(webView);
    root->bringSubviewToFront(bar);
    webView->loadRequest(urlStr);

    if (statStr == "YES") {
        webView->setFrame({0, bar->endY(), w, h - bar->endY()});
        titleLab->setText("重要提示");
    } else {
        bar->setBackgroundColor(Color::clear());
        nav_leftBtn->setImage(imageNamed("icon_fhano"));
        nav_fengexiaLab->setAlpha(0);
    }
}

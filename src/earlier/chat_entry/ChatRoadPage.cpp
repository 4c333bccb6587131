/*
 * Builds the frame that the chat road pages start from: a clear bar, two full-screen pictures and
 * a clear scroll view over them. A derived page calls this viewDidLoad first and then fills
 * scrollView.
 */
#include "earlier/chat_entry/ChatRoadPage.h"

#include <memory>

#include "platform/media/ImageCodec.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;

namespace earlier {

void ChatRoadPage::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->W(), H = root->H();
    bar = addNav("", kLeftBack, kNone);
    bar->setBackgroundColor(Color::clear());
    nav_leftBtn->setImage(imageNamed("icon_fhano"));
    nav_fengexiaLab->setAlpha(0);
    for (const char* picture : {"login_bj", "bg_wmap"}) {
        auto bg = std::make_shared<ImageView>(Rect{0, 0, W, H});
        bg->setImage(imageNamed(picture));
        bg->setContentMode(ContentMode::ScaleAspectFill);
        bg->setClipsToBounds(true);
        root->addSubview(bg);
    }
    scrollView = std::make_shared<ScrollView>(Rect{0, 0, W, H});
    scrollView->bounces = false;
    scrollView->showsVerticalScrollIndicator = false;
    scrollView->setBackgroundColor(Color::clear());
    root->addSubview(scrollView);
    // The bar goes in last so that it lies above the full-screen pictures and scroll view, which
    // would otherwise cover the back button.
    root->addSubview(bar);
}

}  // namespace earlier

/*
 * Lays out one bundled picture in a scroll view under the navigation bar. The whole layout is done
 * once at load, and the scrollable height follows from the picture's frame.
 */
#include "account/YTAboutUsViewController.h"

#include "account/InfoPageTexts.h"
#include "platform/media/ImageCodec.h"

using namespace plat;

void YTAboutUsViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    root->addSubview(addNav("关于我们", kLeftBack, kNone));
    const Rect b = root->bounds();
    scrollView = infotext::pageScrollView(b.width(), b.height(), false);
    root->addSubview(scrollView);

    const double width = scrollView->bounds().width() - 20;
    // A scroll view 320 wide gives a picture frame of 300 by 420 at y 40, so the content is 40 +
    // 420 + 20 = 480 high.
    aboutImgView = std::make_shared<ImageView>(Rect{10, 40, width, width * 1.4});
    aboutImgView->setContentMode(ContentMode::Center);
    aboutImgView->setImage(imageNamed("aboutus"));
    scrollView->addSubview(aboutImgView);
    scrollView->setContentSize({scrollView->bounds().width(), aboutImgView->frame().maxY() + 20});
}

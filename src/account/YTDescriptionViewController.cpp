/*
 * Stacks a text label and, depending on the title, a logo in a scroll view. The running foot of
 * the stack is kept in end and finally becomes the content height.
 */
#include "account/YTDescriptionViewController.h"

#include "account/InfoPageTexts.h"
#include "platform/media/ImageCodec.h"

using namespace plat;

void YTDescriptionViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    root->addSubview(addNav(titlStr, kLeftBack, kNone));
    const Rect b = root->bounds();
    scrollView = infotext::pageScrollView(b.width(), b.height(), false);
    root->addSubview(scrollView);

    const double width = scrollView->bounds().width() - 20;
    contentLab = std::make_shared<Label>(Rect{10, 0, width, 0});
    contentLab->numberOfLines = 0;
    contentLab->font = Font::system(14);
    contentLab->textColor = Color::rgb(110, 110, 110);
    contentLab->setText(contentStr);
    // The width is fixed and the height all but unlimited, so the answer is the full height of the
    // wrapped text.
    contentLab->setFrame({10, 0, width, contentLab->sizeThatFits({width, 100000}).height});
    scrollView->addSubview(contentLab);

    double end = contentLab->frame().maxY() + 20;
    if (titlStr != "免责声明") {
        // Subtracting 51, half of 103, centres the logo. After a text 200 high it starts at 220,
        // and the content ends at 321.
        logoView = std::make_shared<ImageView>(Rect{scrollView->bounds().midX() - 51, end, 103, 81});
        logoView->setImage(imageNamed("logo111"));
        scrollView->addSubview(logoView);
        end = logoView->frame().maxY() + 20;
    }
    scrollView->setContentSize({scrollView->bounds().width(), end});
}

/*
 * Builds the introduction page of the guide application: a text card, and under it a picture that
 * carries the start button. The layout runs downwards, with the card placed from the end of the
 * bar and the picture from the end of the card, so the card needs its final height before the
 * picture is placed. A tap on the button ends in registerCilck, which pushes the next step.
 */
#include "earlier/guide_application/YTRegisteredIndigeneViewController.h"

#include <memory>

#include "earlier/guide_application/ApplicationFrame.h"
#include "earlier/guide_application/ApplicationPageParts.h"
#include "earlier/guide_application/YTRegisteredIndigeneOneViewController.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

using namespace plat;
using namespace earlier::pageparts;

namespace earlier {

namespace {

const char* kNicknameText =
    "“小9”来自我们名字里的“九”字，谐音“久”，也是“旧”——在世界各地生活已久的本地人，"
    "就像一位老朋友，带你看他熟悉的城市。\n\n"
    "小9代表着温暖、专业，代表着阳光积极地看待世界，也代表着严谨认真地对待每一份工作。";

}  // namespace

void YTRegisteredIndigeneViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    // The layout below starts at navView and fills scrollView, so the frame is built before the
    // page's own views.
    buildFrame();
    const double W = view()->W();
    // The height of 100 is provisional; it is replaced once the text has been measured.
    auto card = std::make_shared<ImageView>(Rect{10, navView->endY() + 20, W - 20, 100});
    card->setImage(imageNamed("bg_leadbg")->withCapInsets({35, 35, 40, 35}));
    card->setBackgroundColor(Color::white().withAlpha(0.92));
    card->setCornerRadius(8);
    scrollView->addSubview(card);
    auto heading = std::make_shared<Label>(Rect{0, 10, card->W(), 40});
    heading->font = Font::boldSystem(20);
    heading->textAlignment = TextAlignment::Center;
    heading->setText("欢迎注册成为小9！");
    card->addSubview(heading);
    const double textW = card->W() - 20;
    const Size fit = labelAutoCalculateRectWith(kNicknameText, Font::system(14), {textW, 2000});
    auto text = std::make_shared<Label>(Rect{10, heading->endY(), textW, fit.height + 40});
    text->font = Font::system(14);
    text->numberOfLines = 0;
    text->setAttributedText(AttributedSpaceStr(4, kNicknameText));
    text->sizeToFit();
    // sizeToFit may also narrow the label, so the full text width is put back and just the fitted
    // height is kept.
    Rect tf = text->frame();
    tf.size.width = textW;
    text->setFrame(tf);
    card->addSubview(text);
    Rect cf = card->frame();
    cf.size.height = text->endY() + 20;
    card->setFrame(cf);

    const double pw = W - 20;
    // The height follows the width at 31 to 30: a view 320 wide gives pw 300 and a picture 310
    // high.
    pictureView = std::make_shared<ImageView>(Rect{10, card->endY() + 10, pw, pw * 31 / 30});
    pictureView->setImage(imageNamed("pic_leadp_1"));
    pictureView->setContentMode(ContentMode::ScaleToFill);
    pictureView->setBackgroundColor(Color::rgb(90, 170, 230));
    pictureView->setCornerRadius(8);
    // The start button lies inside this image view, so the view must accept touches for the button
    // to receive them.
    pictureView->setUserInteractionEnabled(true);
    textIfMissing(pictureView, "小9\n\n遍布世界的本地人", 26, Color::rgb(90, 170, 230));
    // Nothing else has been added to the picture yet, so a subview found here comes from
    // textIfMissing. It is cut to the upper half to leave room for the button.
    if (!pictureView->subviews().empty()) {
        Rect f = pictureView->subviews().back()->frame();
        f.size.height = pictureView->H() / 2;
        pictureView->subviews().back()->setFrame(f);
    }
    scrollView->addSubview(pictureView);
    auto clouds = std::make_shared<ImageView>(Rect{0, 0, pw, pictureView->H()});
    clouds->setImage(imageNamed("pic_clouds"));
    pictureView->addSubview(clouds);
    shakeViewTwo(clouds);
    // Added after the clouds, which cover the whole picture, so that the button lies in front of
    // them. With pw 300 it starts at x 75.
    startBtn = std::make_shared<Button>(Rect{(pw - 150) / 2, pictureView->H() / 2 + 30, 150, 55});
    startBtn->setBackgroundImage(imageNamed("btn_ksan"));
    startBtn->setBackgroundColor(Color::rgb(255, 160, 40));
    startBtn->setCornerRadius(27);
    startBtn->setTitle("开始注册");
    startBtn->setTitleColor(Color::white());
    startBtn->addTarget(this, &YTRegisteredIndigeneViewController::registerCilck, TouchUpInside);
    pictureView->addSubview(startBtn);
    scrollView->setContentSize({W, pictureView->endY() + 20});
}

void YTRegisteredIndigeneViewController::registerCilck(ViewPtr) {
    pushBare(*this, std::make_shared<YTRegisteredIndigeneOneViewController>());
}

}  // namespace earlier

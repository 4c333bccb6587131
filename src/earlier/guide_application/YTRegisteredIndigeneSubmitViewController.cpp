/*
 * Builds the closing page of the form, a thank-you card above a picture with the confirm button,
 * and posts the stored draft when that button is tapped. A tap goes through registerCilck to
 * LoadDatas once an account is present, and the answer comes back to Successful or Failure. The
 * isLog flag ties these to LoginSuccessful: a completed login sends the draft while the flag is
 * false.
 */
#include "earlier/guide_application/YTRegisteredIndigeneSubmitViewController.h"

#include <algorithm>
#include <memory>
#include <string>

#include "earlier/guide_application/ApplicationDraft.h"
#include "earlier/guide_application/ApplicationFrame.h"
#include "platform/foundation/Value.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

using namespace plat;

namespace earlier {

void YTRegisteredIndigeneSubmitViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    buildFrame();
    const double W = view()->W();
    auto box = std::make_shared<ImageView>(Rect{10, navView->endY() + 20, W - 20, 100});
    box->setImage(imageNamed("bg_leadbg")->withCapInsets({60, 50, 60, 50}));
    box->setBackgroundColor(Color::white().withAlpha(0.92));
    box->setCornerRadius(8);
    scrollView->addSubview(box);
    auto title = std::make_shared<Label>(Rect{0, 10, box->W(), 40});
    title->font = Font::boldSystem(20);
    title->textAlignment = TextAlignment::Center;
    title->setText("感谢注册");
    box->addSubview(title);
    const std::string words =
        "“小9”的名字来自我们名字里的“九”字，它属于我们遍布世界各地的本地人。\n\n"
        "小9代表着温暖、专业，代表着阳光积极地看待世界，也代表着认真对待每一件事。";
    const double tw = box->W() - 20;
    auto text = std::make_shared<Label>(Rect{10, title->endY(), tw, 20});
    text->font = Font::system(14);
    text->numberOfLines = 0;
    text->setAttributedText(AttributedSpaceStr(4, words));
    text->sizeToFit();
    // sizeToFit may narrow the label as well as set its height, so the full width is put back and
    // just the measured height is kept.
    Rect tf = text->frame();
    tf.size.width = tw;
    text->setFrame(tf);
    box->addSubview(text);
    // The card starts 100 high and takes its real height here, ending 20 below the text. This has
    // to come before the picture is created, since the picture's y is read from box->endY().
    Rect bf = box->frame();
    bf.size.height = text->endY() + 20;
    box->setFrame(bf);
    auto picture = std::make_shared<ImageView>(Rect{10, box->endY() + 10, W - 20, 310});
    picture->setImage(imageNamed("pic_leadp_1"));
    picture->setContentMode(ContentMode::ScaleAspectFill);
    picture->setBackgroundColor(Color::rgb(90, 170, 230));
    picture->setCornerRadius(8);
    picture->setUserInteractionEnabled(true);
    textIfMissing(picture, "小9\n\n遍布世界的本地人", 26, Color::rgb(90, 170, 230));
    // The last subview at this point is the fallback text, if one was added. It is held to 180
    // high so that it ends above the button at 190. Done after the clouds are added, this would
    // resize the clouds instead.
    if (!picture->subviews().empty()) {
        Rect f = picture->subviews().back()->frame();
        f.size.height = 180;
        picture->subviews().back()->setFrame(f);
    }
    scrollView->addSubview(picture);
    auto clouds = std::make_shared<ImageView>(Rect{0, 0, picture->W(), picture->H()});
    clouds->setImage(imageNamed("pic_clouds"));
    picture->addSubview(clouds);
    shakeViewTwo(clouds);
    submitBtn = std::make_shared<Button>(Rect{(picture->W() - 150) / 2, 190, 150, 55});
    submitBtn->setBackgroundImage(imageNamed("btn_ksan"));
    submitBtn->setBackgroundColor(Color::rgb(255, 160, 40));
    submitBtn->setCornerRadius(27);
    submitBtn->setTitle("确认提交");
    submitBtn->setTitleColor(Color::white());
    submitBtn->addTarget(this, &YTRegisteredIndigeneSubmitViewController::registerCilck, TouchUpInside);
    picture->addSubview(submitBtn);
    scrollView->setContentSize({W, picture->endY() + 20});
}

void YTRegisteredIndigeneSubmitViewController::registerCilck(ViewPtr) {
    if (needsAccount()) return;
    LoadDatas();
}

void YTRegisteredIndigeneSubmitViewController::LoadDatas() {
    const Value draft = ApplicationDraft::loadCurrent();
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/member2guide/save/wapuser"), "POST",
                                    paramDic(ApplicationDraft::submission(draft)), self(),
                                    handler(&YTRegisteredIndigeneSubmitViewController::Successful),
                                    handler(&YTRegisteredIndigeneSubmitViewController::Failure), view());
}

// The flag is set before LoginLoadData so that a login finishing afterwards does not post the
// draft again. The uid is also read first, so the draft removed belongs to the account that was
// current when the answer arrived.
void YTRegisteredIndigeneSubmitViewController::Successful(const Value&) {
    isLog = true;
    const std::string uid = ApplicationDraft::currentUid();
    LoginLoadData();
    ApplicationDraft::remove(uid);
    if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(true);
}

// Code 0107 clears the flag first, so that a login completed afterwards makes LoginSuccessful send
// the draft again. When loginAgainIfLapsed returns true no alert is shown; other failures show the
// message from the answer.
void YTRegisteredIndigeneSubmitViewController::Failure(const Value& answer) {
    if (answer["errCode"].stringValue() == "0107") isLog = false;
    if (loginAgainIfLapsed(answer)) return;
    alertShowWithMsg(answer["msg"].stringValue());
}

void YTRegisteredIndigeneSubmitViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    if (!isLog) LoadDatas();
}

}  // namespace earlier

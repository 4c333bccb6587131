/*
 * Shows the signed-in user's passport card under a guide's head and lets the user go on only when
 * the passport state allows it. The views are stacked from top to bottom, each placed from the
 * bottom edge of the one before, and the scroll view's height follows from the last. On agreement
 * the state is read again: it leads to an alert, to the payment choice or to the message composer.
 * The alert's answer comes back to this same controller, which then opens the identity screen.
 */
#include "earlier/chat_entry/YTChatValidationViewController.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "account/YTDescriptionViewController.h"
#include "account/YTServiceTermsViewController.h"
#include "earlier/chat_entry/ChatRoadPage.h"
#include "earlier/chat_entry/ChatRoadParts.h"
#include "earlier/chat_entry/PassportCard.h"
#include "earlier/chat_entry/YTAuthenticationIdentityViewController.h"
#include "earlier/chat_entry/YTChatConsultationViewController.h"
#include "net/SignedInState.h"
#include "platform/foundation/Value.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "screenkit/AccountForms.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;
using namespace earlier::roadparts;

namespace earlier {

namespace {

const Color kBlue = Color::rgb(0, 156, 255);

}  // namespace

void YTChatValidationViewController::viewDidLoad() {
    ChatRoadPage::viewDidLoad();
    const double W = view()->W();
    // The head reports where it ends, and everything below is measured from that value, so the
    // order of these blocks is also their order on screen.
    const double nameBottom = addGuideHead(*scrollView, guideDic, W);
    auto box = speechBox(*scrollView, {20, nameBottom + 10, W - 40, 60}, "chat_box3",
                         "云途星球是一个实名制的真实社区,为了保障双方的权益,我需要您的真实身份。");

    card = loadPassportCard();
    const Size size = card->bounds().size;
    // The card keeps the size it was loaded with and is only centred: with W 375 and a card 300
    // wide, x is (375 - 300) / 2 = 37.5.
    card->setFrame({(W - size.width) / 2, box->endY() + 10, size.width, size.height});
    card->setBackgroundColor(Color::clear());
    card->setClipsToBounds(true);
    scrollView->addSubview(card);
    const Value user = net::SignedInState::user();
    // The portrait is found in the loaded card by the number 1002, so the card's layout and this
    // line must agree on it.
    auto portrait = account::viewAt<ImageView>(*card, 1002);
    portrait->setContentMode(ContentMode::ScaleAspectFill);
    portrait->setClipsToBounds(true);
    const std::string icon = text(user["icon"]);
    // Without an icon the stock picture is set directly and no load is started; with one, the same
    // picture stands in as the placeholder.
    if (icon.empty()) portrait->setImage(imageNamed("me_pass_img1"));
    else setImageWithURL(portrait, icon, imageNamed("me_pass_img1"));
    fillPassportCard(*card, user, passportState(user), false);

    auto agree = std::make_shared<Button>(Rect{20, card->endY() + 10, 280, 50});
    agree->setTitle("同意,下一步");
    agree->setTitleColor(Color::white());
    agree->setBackgroundColor(kBlue);
    agree->setBorderWidth(1.5);
    agree->setBorderColor(Color::white());
    agree->setCornerRadius(15);
    agree->setClipsToBounds(true);
    agree->addTarget(this, &YTChatValidationViewController::TongYiCilck, TouchUpInside);
    scrollView->addSubview(agree);

    auto note = std::make_shared<Label>(Rect{20, agree->endY() + 20, 160, 20});
    note->setText("点击后即刻表示您同意");
    note->textAlignment = TextAlignment::Right;
    note->font = Font::system(10);
    note->textColor = Color::white();
    scrollView->addSubview(note);
    // Starts exactly where the right-aligned note ends (20 + 160 = 180), so the note and the link
    // read as one sentence.
    auto link = std::make_shared<Button>(Rect{note->endX(), note->Y(), 60, 20});
    link->accessibilityIdentifier = "免责申明";
    link->addTarget(this, &YTChatValidationViewController::ShenMingCilck, TouchUpInside);
    auto linkText = whiteLabel(*link, link->bounds(), "免责申明", 13);
    // The label covers the whole button, so it and the underline give up touches to let the button
    // receive the tap.
    linkText->setUserInteractionEnabled(false);
    auto underline = std::make_shared<View>(Rect{0, 17, 60, 1});
    underline->setBackgroundColor(Color::white());
    underline->setUserInteractionEnabled(false);
    link->addSubview(underline);
    scrollView->addSubview(link);
    // Leaves 40 points free under the note, the lowest view, when scrolled to the end.
    scrollView->setContentSize({W, note->endY() + 40});
}

void YTChatValidationViewController::TongYiCilck(ViewPtr) {
    // Read at the tap and not kept from viewDidLoad, so a state that changed while the page was
    // open counts.
    const Value user = net::SignedInState::user();
    const int64_t s = user["pasp_stat"].intValue();
    if (s == 0 || s == 2) {
        // The alert needs this controller as a shared delegate, so the controller must itself be
        // owned by a shared_ptr.
        auto me = std::dynamic_pointer_cast<AlertViewDelegate>(shared_from_this());
        auto alert = std::make_shared<AlertView>(
            "提示", s == 0 ? "你还没有护照哟，赶快申请吧" : "你的护照未通过验证 请从新填写", me, "取消",
            std::vector<std::string>{"确定"});
        alert->show();
        return;
    }
    // Past this point only 1 and 3 go on; a value outside 0 to 3 makes the tap do nothing.
    if (s != 1 && s != 3) return;
    if (isPayment) {
        // This screen is asked for by name and gets its inputs as one Value; if none comes back,
        // nothing is pushed and the page stays.
        if (auto vc = neighbour("YTSelectPaymentViewController",
                                Value::object({{"guideDic", guideDic}, {"cityDic", cityDic}})))
            push(*this, vc);
        return;
    }
    auto composer = std::make_shared<YTChatConsultationViewController>();
    // Both values are set before the push, so they are in place when the composer's view loads.
    composer->guideDic = guideDic;
    composer->cityDic = cityDic;
    push(*this, composer);
}

// Picks out the passport alert by its title and by "护照", which both messages of TongYiCilck
// contain; other alerts go to the base class. Rewording either message without that word would
// send its answer to the base instead. Index 1 is "确定", since "取消" takes index 0.
void YTChatValidationViewController::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
    if (alert.title != "提示" || alert.message.find("护照") == std::string::npos)
        return YTBaseViewController::alertViewClickedButtonAtIndex(alert, index);
    if (index == 1) push(*this, std::make_shared<YTAuthenticationIdentityViewController>());
}

void YTChatValidationViewController::ShenMingCilck(ViewPtr) {
    auto page = std::make_shared<YTDescriptionViewController>();
    page->titlStr = "免责声明";
    page->contentStr = YTServiceTermsViewController::disclaimerText();
    push(*this, page);
}

}  // namespace earlier

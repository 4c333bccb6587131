/*
 * Drives the page where a texted code is typed in. bind finds the parts by tag and wires them,
 * timeReduce handles one tick of the countdown, and restart and pause only move the timer's fire
 * date, so one timer serves every round.
 */
#include "earlier/account/CodePage.h"

#include <limits>
#include <memory>

#include "earlier/account/EntryParts.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

using namespace plat;
using namespace earlier::entry;

namespace earlier {

namespace {

// A finite time no run loop reaches, so a timer set to it stays silent.
constexpr double kFarFuture = std::numeric_limits<double>::max() / 4;

}  // namespace

void CodePage::bind(View& page, const std::shared_ptr<TextFieldDelegate>& delegate) {
    phoneLab = at<Label>(page, 1500);
    Verificationtxt = at<TextField>(page, 1501);
    setUpEntry(*Verificationtxt, delegate, true);
    Verificationtxt->placeholder.clear();
    Verificationtxt->attributedPlaceholder.reset();
    VerificationBtn = at<Button>(page, 1502);
    VerificationBtn->setTitle("下一步", StateNormal);
    VerificationBtn->setTitle("重新获取验证码", StateSelected);
    VerificationBtn->setBackgroundImage(imageNamed("login_btn"));
    CountdownLab = at<Label>(page, 1503);
    CountdownLab->setText("接受短信验证码60秒");
    // The handler keeps a bare this, so the CodePage must outlive the field's events.
    Verificationtxt->addTarget([this](const ViewPtr&) { VerificationChang(); }, EditingChanged);
}

// An empty field selects the button, which then offers a new code; any text brings back the "next"
// title.
void CodePage::VerificationChang() { VerificationBtn->setSelected(Verificationtxt->text().empty()); }

// From 60, the first tick shows 59 and the sixtieth 0; the next one updates the button, pauses the
// timer and sets 60 again for the next round.
void CodePage::timeReduce() {
    if (CountdownTime > 0) {
        --CountdownTime;
        CountdownLab->setText(format("接受短信验证码%d秒", CountdownTime));
        return;
    }
    VerificationChang();
    pause();
    CountdownTime = 60;
}

void CodePage::restart() {
    // A fire date of now makes the timer due at once.
    if (timer) timer->setFireDate(RunLoop::main().now());
}

void CodePage::pause() {
    if (timer) timer->setFireDate(kFarFuture);
}

}  // namespace earlier

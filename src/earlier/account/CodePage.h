#pragma once

#include <memory>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace earlier {

// The code page's countdown and its one button ("下一步" / "重新获取验证码").
struct CodePage {
    plat::LabelPtr phoneLab;
    std::shared_ptr<plat::TextField> Verificationtxt;
    plat::ButtonPtr VerificationBtn;
    plat::LabelPtr CountdownLab;
    std::shared_ptr<plat::Timer> timer;
    int CountdownTime = 60;

    void bind(plat::View& page, const std::shared_ptr<plat::TextFieldDelegate>& delegate);
    // The button follows the field: selected exactly when the field is empty.
    void VerificationChang();
    // One second; at the end the button follows the field and the count rests at 60.
    void timeReduce();
    // The same timer's next tick comes now: a running count goes on from
    // where it is, one at rest (60) starts.
    void restart();
    void pause();
};

}  // namespace earlier

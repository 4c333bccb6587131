#pragma once
// The cancellation-policy chooser (a server page); a choice is handed back
// as {"id", "name"} through the completion handler.

#include <functional>
#include <string>

#include "platform/foundation/Value.h"
#include "shell/YTBaseViewController.h"

class YTCancellationViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTCancellationViewController)
    using Completion = std::function<void(const plat::Value& policy)>;

    std::string back_order;
    Completion cancellationBlock;
    void CancellationDic(Completion completion) { cancellationBlock = std::move(completion); }
    void viewDidLoad() override;
};

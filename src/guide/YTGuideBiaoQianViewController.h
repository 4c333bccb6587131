#pragma once
// The guide's tag picker: at most seven tags chosen from the server's list
// and the guide's own; every change is posted as
// "YTGuideBiaoQianViewController" with {"biaoQian": the chosen tags}.

#include "platform/foundation/Value.h"
#include "shell/YTBaseViewController.h"

class YTGuideBiaoQianViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTGuideBiaoQianViewController)
    static constexpr const char* kChangedNotification = "YTGuideBiaoQianViewController";

    plat::Value addArray = plat::Value::array();  // the chosen {"ID", "content"} tags
    void viewDidLoad() override;
};

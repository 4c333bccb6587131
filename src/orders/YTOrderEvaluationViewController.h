#pragma once
// The traveller's rating of a finished order: stars, a text and up to three photos.

#include "platform/foundation/Value.h"
#include "shell/YTBaseViewController.h"

class YTOrderEvaluationViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTOrderEvaluationViewController)

    // Set by the opener: who or what is rated ("icon", "realName" or "name",
    // "country", "area_name", "present_content" or "day", "uid", "id").
    plat::Value guideDic = plat::Value::object();
    // A featured line (else a guide's services).
    bool isChoice = false;

    void viewDidLoad() override;
};

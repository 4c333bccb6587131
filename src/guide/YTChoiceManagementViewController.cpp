#include "guide/YTChoiceManagementViewController.h"

void YTChoiceManagementViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    view()->addSubview(addNav("精选管理", kLeftBack, kNone));
}

#include "guide/YTServiceManagementViewController.h"

void YTServiceManagementViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    view()->addSubview(addNav("服务管理", kLeftBack, kNone));
}

#include "guide/YTCancellationViewController.h"

void YTCancellationViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    view()->addSubview(addNav("退订政策", kLeftBack, kNone));
}

#include "orders/YTGuideOrder15ViewController.h"

void YTGuideOrder15ViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    view()->addSubview(addNav("订单管理", kLeftBack, kNone));
}

#include "orders/YTSeeTripViewController.h"

void YTSeeTripViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    view()->addSubview(addNav("查看行程", kLeftBack, kNone));
}

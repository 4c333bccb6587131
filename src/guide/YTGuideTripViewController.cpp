#include "guide/YTGuideTripViewController.h"

void YTGuideTripViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    view()->addSubview(addNav("我的日程", kLeftBack, kNone));
}

#include "orders/YTOrderEvaluationViewController.h"

void YTOrderEvaluationViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    view()->addSubview(addNav("评论", kLeftBack, kNone));
}

#include "guide/YTGuideBiaoQianViewController.h"

void YTGuideBiaoQianViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    view()->addSubview(addNav("个性标签", kLeftBack, kNone));
}

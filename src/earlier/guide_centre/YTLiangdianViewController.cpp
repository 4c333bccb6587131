/*
 * Shows a screen that has a titled bar with a back control and nothing else.
 */
#include "earlier/guide_centre/YTLiangdianViewController.h"

#include "screenkit/YTBaseViewController.h"

using namespace plat;

namespace earlier {

void YTLiangdianViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    view()->addSubview(addNav("添加线路亮点", kLeftBack, kNone));
}

}  // namespace earlier

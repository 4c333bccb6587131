#include "guide/YTGuide_PhotoGalleryViewController.h"

void YTGuide_PhotoGalleryViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    view()->addSubview(addNav("向导相册", kLeftBack, kNone));
}

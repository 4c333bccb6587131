#pragma once
// The favourites list.

#include "shell/YTBaseViewController.h"

class YTCollectViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTCollectViewController)
};

#pragma once
// The system notices list.

#include <vector>

#include "platform/services/ChatClient.h"
#include "shell/YTBaseViewController.h"

class YTNoticeViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTNoticeViewController)

    // The first bodies of the notices, newest first.
    std::vector<plat::MessageBody> noticeArray;
};

#pragma once
// The road into a first chat with a guide: the notice page, the validation
// page with the traveller's identity card, identity verification with its
// three small pages, and the consultation composer that opens the chat.

#include <memory>

#include "platform/foundation/Value.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "screenkit/YTBaseViewController.h"

namespace earlier {

// The dark frame both pages share: bar, background pictures, a scroll view.
class ChatRoadPage : public YTBaseViewController {
public:
    void viewDidLoad() override;
    plat::Value guideDic = plat::Value::object();
    plat::Value cityDic = plat::Value::object();
    std::shared_ptr<plat::ScrollView> scrollView;
    plat::ViewPtr bar;
};

}  // namespace earlier

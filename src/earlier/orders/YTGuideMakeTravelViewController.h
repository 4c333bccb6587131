/*
 * Declares the screen for writing a guest's travel plan. It is the delegate of its own text view,
 * and whoever opens it must fill dataDic first.
 */
#pragma once

#include <memory>

#include "platform/automation/ScreenDirectory.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "screenkit/YTBaseViewController.h"

namespace earlier::orders {

class YTGuideMakeTravelViewController : public YTBaseViewController, public plat::TextViewDelegate {
public:
    PLAT_CLASS_NAME(YTGuideMakeTravelViewController)
    static constexpr size_t kMinUnits = 50;
    static constexpr size_t kMaxUnits = 1000;
    // Placeholder shown in txtLab while the text is empty; it is not part of what is sent.
    static const char* const kSample;

    // The guest record; sending uses its uid and email.
    plat::Value dataDic = plat::Value::object();
    std::shared_ptr<plat::ScrollView> scrollView;
    std::shared_ptr<plat::TextView> txtView;
    plat::LabelPtr txtLab;

    void viewDidLoad() override;
    void TiJiaoCilck(plat::ViewPtr sender);
    void LoadDatas();
    void LoginSuccessful(const plat::Value& answer) override;
    void textViewDidChange(plat::TextView& tv) override;
    void textViewDidChangeSelection(plat::TextView& tv) override;

private:
    void sent(const plat::Value& answer);
    void sendFailed(const plat::Value& failure);
    // Set when sending failed for a lapsed log-in, so that only then does a log-in send the plan.
    bool lapsed_ = false;
};

}  // namespace earlier::orders

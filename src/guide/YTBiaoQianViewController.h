#pragma once
// The tags of a featured line ("修改线路标签"): the chosen tags, then the pool
// the server offers, as rounded chips; a tap moves a tag across. At most seven
// tags; "+自定义标签" opens the custom-tag form. Every change is posted as
// "YTBiaoQianViewController" with {"biaoQian": the chosen tags}.

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "shell/YTBaseViewController.h"

class YTBiaoQianViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTBiaoQianViewController)
    ~YTBiaoQianViewController() override;
    static constexpr const char* kChangedNotification = "YTBiaoQianViewController";
    static constexpr size_t kMaxTags = 7;
    // Stands last in addArray and is never reported.
    static plat::Value customChip();

    plat::Value addArray = plat::Value::array();   // the chosen tags, then the custom chip
    plat::Value quanArray = plat::Value::array();  // the pool
    plat::ViewPtr addView, quanView, quanBiaoView;

    // The chosen tags without the custom chip.
    plat::Value selection() const;

    void viewDidLoad() override;
    void LoadData();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    void LoginSuccessful(const plat::Value& answer) override;
    void biaoqianView();
    void quanBiaoqianView();
    void quXiaoCilck(plat::ViewPtr sender);
    void addCilck(plat::ViewPtr sender);
    void ZDYNotif(const plat::Notification& n);

private:
    // Lays the chips out in the container; its height follows.
    void layChips(const plat::ViewPtr& container, const plat::Value& records, bool chosen);
    void changed();
    bool full() const { return addArray.count() > kMaxTags; }
    bool observingCustom_ = false;
};

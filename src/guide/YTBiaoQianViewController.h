#pragma once
// The tags of a featured line ("修改线路标签"): the chosen tags, then the pool
// the server offers, as rounded chips; a tap moves a tag across. At most seven
// tags; "+自定义标签" opens the custom-tag form. Every change is posted as
// "YTBiaoQianViewController" with {"biaoQian": the chosen tags}.

#include "guide/TagChipPicker.h"

class YTBiaoQianViewController : public TagChipPicker {
public:
    PLAT_CLASS_NAME(YTBiaoQianViewController)
    YTBiaoQianViewController();
    static constexpr const char* kChangedNotification = "YTBiaoQianViewController";
    // Stands last in addArray and is never reported.
    static plat::Value customChip();

    void LoadData() override;
    void Successful(const plat::Value& answer);

protected:
    plat::Value customRecord() const override { return customChip(); }
    std::shared_ptr<plat::ViewController> customForm() const override;
    bool sameTag(const plat::Value& a, const plat::Value& b) const override;
    bool limitsCustom() const override { return false; }
    bool takesCustom(const plat::Value& tag) const override;
};

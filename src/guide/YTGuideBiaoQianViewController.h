#pragma once
// The guide's tag picker ("小九标签"): the chosen tags, then the pool the
// server offers, as rounded chips; a tap moves a tag across. At most seven
// tags; "+自定义标签" opens the custom-tag screen. Every change is posted as
// "YTGuideBiaoQianViewController" with {"biaoQian": the chosen tags}.

#include "guide/TagChipPicker.h"

class YTGuideBiaoQianViewController : public TagChipPicker {
public:
    PLAT_CLASS_NAME(YTGuideBiaoQianViewController)
    YTGuideBiaoQianViewController();
    static constexpr const char* kChangedNotification = "YTGuideBiaoQianViewController";
    // Stands last in addArray and is never reported.
    static plat::Value customChip();

    void LoadData() override;
    void Successful(const plat::Value& answer);

protected:
    plat::Value customRecord() const override { return customChip(); }
    std::shared_ptr<plat::ViewController> customForm() const override;
    bool sameTag(const plat::Value& a, const plat::Value& b) const override { return a == b; }
};

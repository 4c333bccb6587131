#pragma once
// A custom tag of at most seven characters, created on the server and handed
// back to the picker as "YTGuideAddBiaoQianViewController" with the new tag.

#include "guide/TagChipPicker.h"

class YTGuideAddBiaoQianViewController : public CustomTagForm {
public:
    PLAT_CLASS_NAME(YTGuideAddBiaoQianViewController)
    static constexpr const char* kAddedNotification = "YTGuideAddBiaoQianViewController";
    YTGuideAddBiaoQianViewController() : CustomTagForm(kAddedNotification) {}

    void LoadData() override;

protected:
    plat::Value addedTag(const plat::Value& body) const override;
};

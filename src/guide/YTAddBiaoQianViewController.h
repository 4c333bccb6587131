#pragma once
// A custom line tag of at most seven characters, created on the server and
// handed back to the picker as "YTAddBiaoQianViewController" with the new tag.

#include "guide/TagChipPicker.h"

class YTAddBiaoQianViewController : public CustomTagForm {
public:
    PLAT_CLASS_NAME(YTAddBiaoQianViewController)
    static constexpr const char* kAddedNotification = "YTAddBiaoQianViewController";
    YTAddBiaoQianViewController() : CustomTagForm(kAddedNotification) {}

    void LoadData() override;

protected:
    plat::Value addedTag(const plat::Value& body) const override;
};

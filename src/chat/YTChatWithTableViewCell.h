#pragma once
// The conversation-list row of the root screen, built by the nib of the same
// name; the list fills it entirely.

#include <memory>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

class YTChatWithTableViewCell : public plat::TableViewCell {
public:
    static constexpr const char* kNibName = "YTChatWithTableViewCell";
    static constexpr const char* kReuseIdentifier = "YTChatWithTableViewCell";

    YTChatWithTableViewCell() : plat::TableViewCell(plat::TableViewCellStyle::Default, kReuseIdentifier) {}
    PLAT_CLASS_NAME(YTChatWithTableViewCell)

    // Registers the nib builder (idempotent).
    static void registerNib();
    // The cell of a fresh nib load; never null.
    static std::shared_ptr<YTChatWithTableViewCell> loadFromNib();

    std::weak_ptr<plat::ImageView> photoImgView;
    std::weak_ptr<plat::Label> nickNameLab;
    std::weak_ptr<plat::Label> xiaoxiLab;
    std::weak_ptr<plat::ImageView> dateImgView;
    std::weak_ptr<plat::Label> dateLab;
};

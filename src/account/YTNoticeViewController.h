#pragma once
// The system notices list.

#include <vector>

#include "platform/services/ChatClient.h"
#include "platform/ui/TableView.h"
#include "screenkit/YTBaseViewController.h"

class YTNoticeViewController : public YTBaseViewController,
                               public plat::TableViewDataSource,
                               public plat::TableViewDelegate {
public:
    PLAT_CLASS_NAME(YTNoticeViewController)

    // The first bodies of the notices, newest first.
    std::vector<plat::MessageBody> noticeArray;
    plat::TableViewPtr tableView;

    // Longer than this (UTF-16 units) opens on its own page.
    static constexpr size_t kShortNoticeLength = 17;

    void viewDidLoad() override;

    int numberOfRowsInSection(plat::TableView& tv, int section) override;
    plat::TableViewCellPtr cellForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override;

    // The text a notice shows (empty for a notice without a text body).
    static std::string noticeText(const plat::MessageBody& body);
    static bool isLongNotice(const plat::MessageBody& body);
};

#pragma once

#include <string>
#include <vector>

#include "earlier/orders/PagedLists.h"
#include "platform/foundation/Value.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

namespace earlier {

class YTCommentViewController : public orders::EarlierListScreen {
public:
    PLAT_CLASS_NAME(YTCommentViewController)
    static constexpr int kMine = 0, kAboutMe = 1;

    std::string title() const override { return "我的评论"; }
    std::vector<std::string> tabTitles() const override;
    std::string pathFor(int list) const override;
    plat::Value argsFor(int list, int page) const override;
    bool logsInAgainOnLapse(int list) const override;
    plat::TableViewCellPtr cellFor(int list, size_t row) override;
    bool loadsAtStart(int list) const override { return list == kMine; }
    void selectTab(int tab) override;
    void viewDidLoad() override;
    // Both lists load under the overlay over the screen.
    plat::ViewPtr overlayFor(int) override { return view(); }
    // The refresh header goes back to rest as soon as its request is out.
    void pageRequested(int list) override;

    void CanKanCilck(plat::ViewPtr sender);
    // Whether the stored user may see the comments about them.
    static bool isGuideAccount();
};

}  // namespace earlier

#pragma once

#include <string>
#include <vector>

#include "earlier/orders/PagedLists.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Control.h"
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

    // The tabs "我的评论" and "评论我的" (none for an account that is no guide).
    plat::ButtonPtr myChoiceBtn, ChoiceBtn;
    // The tables of "我的评论" and "评论我的" (the second only with the tabs).
    plat::TableViewPtr tableView, choicetableView;
    // Whether "我的评论" is the list shown.
    bool isMyComment() const { return currentTab == kMine; }

    void MyChoiceCilck(plat::ViewPtr sender);
    void ChoiceCilck(plat::ViewPtr sender);
    // Shows the list and starts it again from its first page.
    void myCommentTbleView();
    void commentTbleView();
    // The exchange of "我的评论": its page goes out with these handlers.
    void MyCommentLoadDatas();
    void MyCommentSuccessful(const plat::Value& answer);
    void MyCommentFailure(const plat::Value& failure);

protected:
    void sendPage(int list) override;
    // Whether the stored user may see the comments about them.
    static bool isGuideAccount();
};

}  // namespace earlier

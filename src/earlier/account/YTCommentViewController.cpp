#include "earlier/account/YTCommentViewController.h"

#include <memory>
#include <string>
#include <vector>

#include "discover/YTPhotoScrollViewController.h"
#include "earlier/account/YTCommentTableViewCell.h"
#include "earlier/orders/PagedLists.h"
#include "net/SignedInState.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

using namespace plat;

namespace earlier {

bool YTCommentViewController::isGuideAccount() {
    return Value(net::SignedInState::userField("accType")).intValue() == 1;
}

std::vector<std::string> YTCommentViewController::tabTitles() const {
    if (!isGuideAccount()) return {};
    return {"我的评论", "评论我的"};
}

std::string YTCommentViewController::pathFor(int list) const {
    return list == kMine ? "/comment/mycom" : "/comment/query";
}

Value YTCommentViewController::argsFor(int list, int page) const {
    Value args = EarlierListScreen::argsFor(list, page);
    if (list == kAboutMe) args.set("uid", net::SignedInState::userField("uid"));
    return args;
}

// Only the own comments log in again; a lapse on the others shows as any failure.
bool YTCommentViewController::logsInAgainOnLapse(int list) const { return list == kMine; }

void YTCommentViewController::viewDidLoad() {
    EarlierListScreen::viewDidLoad();
    if (tabButtons.size() > size_t(kAboutMe)) {
        myChoiceBtn = tabButtons[kMine];
        ChoiceBtn = tabButtons[kAboutMe];
        myChoiceBtn->removeTargets(TouchUpInside);
        myChoiceBtn->addTarget(this, &YTCommentViewController::MyChoiceCilck, TouchUpInside);
        ChoiceBtn->removeTargets(TouchUpInside);
        ChoiceBtn->addTarget(this, &YTCommentViewController::ChoiceCilck, TouchUpInside);
    }
    for (auto& b : tabButtons) {
        b->setTitleColor(Color::rgb(199, 190, 190));
        b->setTitleColor(Color::rgb(0, 156, 255), StateSelected);
    }
    // Plain tables keep their row lines; the comments about the user draw them grey.
    tableView = lists[kMine]->table;
    tableView->accessibilityIdentifier = "myComments";
    tableView->setSeparatorStyle(TableViewCellSeparatorStyle::SingleLine);
    if (lists.size() > size_t(kAboutMe)) {
        choicetableView = lists[kAboutMe]->table;
        choicetableView->accessibilityIdentifier = "aboutMe";
        choicetableView->setSeparatorStyle(TableViewCellSeparatorStyle::SingleLine);
        choicetableView->setSeparatorColor(Color::gray());
    }
    // One page until the comments about the user are first asked for: no swipe reaches them before.
    scrollView->setContentSize({scrollView->bounds().width(), scrollView->bounds().height()});
}

void YTCommentViewController::pageRequested(int list) {
    if (list >= 0 && size_t(list) < lists.size()) lists[size_t(list)]->setHeaderLoading(false);
}

// A tab tapped and a swipe come to rest both choose a list.
void YTCommentViewController::selectTab(int tab) {
    if (tab == kAboutMe) return ChoiceCilck(ChoiceBtn);
    if (tab == kMine) MyChoiceCilck(myChoiceBtn);
}

void YTCommentViewController::MyChoiceCilck(ViewPtr) {
    EarlierListScreen::selectTab(kMine);
    myCommentTbleView();
}

void YTCommentViewController::ChoiceCilck(ViewPtr) {
    if (!choicetableView) return;
    // The pager reaches the second page only once it is two pages wide.
    commentTbleView();
    EarlierListScreen::selectTab(kAboutMe);
}

// Choosing a list starts it again from its first page; its rows stay until that answer.
void YTCommentViewController::myCommentTbleView() {
    lists[kMine]->setHeaderLoading(true);
    refreshList(kMine);
}

void YTCommentViewController::commentTbleView() {
    if (!choicetableView) return;
    scrollView->setContentSize({choicetableView->frame().maxX(), scrollView->bounds().height()});
    lists[kAboutMe]->setHeaderLoading(true);
    refreshList(kAboutMe);
}

void YTCommentViewController::sendPage(int list) {
    if (list == kMine) return MyCommentLoadDatas();
    EarlierListScreen::sendPage(list);
}

void YTCommentViewController::MyCommentLoadDatas() {
    send(kMine, handler(&YTCommentViewController::MyCommentSuccessful),
         handler(&YTCommentViewController::MyCommentFailure));
}

void YTCommentViewController::MyCommentSuccessful(const Value& answer) { listAnswered(answer); }

// A lapsed session logs in again and asks for the same page.
void YTCommentViewController::MyCommentFailure(const Value& failure) { listFailed(failure); }

TableViewCellPtr YTCommentViewController::cellFor(int list, size_t i) {
    auto cell = YTCommentTableViewCell::loadFromNib();
    cell->fill(row(list, i), int(i), lists[size_t(list)]->table->bounds().width());
    std::weak_ptr<YTCommentViewController> weak = std::static_pointer_cast<YTCommentViewController>(shared_from_this());
    cell->onPicture = [weak](ViewPtr sender) {
        if (auto me = weak.lock()) me->CanKanCilck(sender);
    };
    return cell;
}

void YTCommentViewController::CanKanCilck(ViewPtr sender) {
    if (!sender) return;
    for (const auto& l : lists) {
        const int r = rowOfButton(l->index, sender);
        if (r < 0) continue;
        // Only a button of a row the table shows now.
        bool inTable = false;
        for (auto v = sender->superview(); v; v = v->superview())
            if (v == l->table) inTable = true;
        if (!inTable) continue;
        const auto addresses = componentsSeparatedBy(row(l->index, size_t(r))["com_imgs"].stringValue(), ",");
        const int64_t index = sender->tag() - 10 * r - 300;
        if (index < 0 || size_t(index) >= addresses.size()) return;
        auto viewer = std::make_shared<YTPhotoScrollViewController>();
        viewer->imgIndex = index;
        viewer->imgArray = Value::array();
        for (const auto& a : addresses) viewer->imgArray.push(Value(a));
        viewer->modalPresentationStyle = ModalPresentationStyle::OverCurrentContext;
        presentViewController(viewer, true);
        return;
    }
}

}  // namespace earlier

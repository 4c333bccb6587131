/*
 * Declares the page that lists a user's comments and acts as its table's data source and delegate
 * and as the delegate of the refresh header and load-more footer. Paging rests on two numbers:
 * requested_ is set before LoadData, and pageNo follows it when the answer succeeds. Rows are
 * drawn from dateArray, which only Successful changes.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "net/RQHttpKit.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Cents.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/Image.h"
#include "platform/services/AlipayClient.h"
#include "platform/services/WeChatClient.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/PullRefresh.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/WebView.h"
#include "screenkit/YTBaseViewController.h"

namespace earlier {
// A forward declaration is enough, as the header names the cell only inside a shared_ptr.
class YTCommentTableViewCell;
}

// Must be owned by a shared_ptr, since it hands out shared and weak pointers to itself. Set uidStr
// before the view loads, because viewDidLoad sends the first request.
class YTVisitorsCommentViewController : public YTBaseViewController,
                                        public plat::TableViewDataSource,
                                        public plat::TableViewDelegate,
                                        public plat::RefreshHeaderDelegate,
                                        public plat::LoadMoreFooterDelegate {
public:
    PLAT_CLASS_NAME(YTVisitorsCommentViewController)
    std::string uidStr;
    // The last page answered, starting at 1 even before the first answer.
    int pageNo = 1;
    // The comment records of all pages loaded so far, in table order; non-object entries are left
    // out.
    plat::Value dateArray = plat::Value::array();
    plat::TableViewPtr tableView;
    std::shared_ptr<plat::RefreshHeaderView> header;
    std::shared_ptr<plat::LoadMoreFooterView> footer;
    // The notice for an empty list; null while there are rows.
    plat::ViewPtr emptyView;

    void viewDidLoad() override;
    void LoadData();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    void refreshViewDidLoading(plat::RefreshHeaderView& h) override;
    void loadMoreViewDidLoading(plat::LoadMoreFooterView& f) override;
    // Expects a sender that sits directly in a cell's content view; otherwise it finds no row and
    // does nothing.
    void CanKanCilck(const plat::ViewPtr& sender);
    void scrollViewDidScroll(plat::ScrollView& sv) override;
    void scrollViewDidEndDragging(plat::ScrollView& sv, bool decelerate) override;

    int numberOfRowsInSection(plat::TableView& tv, int section) override;
    plat::TableViewCellPtr cellForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& ip) override;
    std::optional<double> heightForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& ip) override;
    void didSelectRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& ip) override;

private:
    // The page a request in flight asks for; the page number moves on only
    // when its answer arrives.
    int requested_ = 1;
    // A row filled for that index; its height is the row's.
    std::shared_ptr<earlier::YTCommentTableViewCell> buildRow(plat::TableView& tv, int row);
};

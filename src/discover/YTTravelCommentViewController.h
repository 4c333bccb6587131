#pragma once
// The travellers' comments on a guide: a paged list, ten a page, each row
// with author, time, stars, text and a row of pictures.

#include <cstdint>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/PullRefresh.h"
#include "platform/ui/TableView.h"
#include "screenkit/YTBaseViewController.h"

class YTTravelCommentViewController : public YTBaseViewController,
                                      public plat::TableViewDataSource,
                                      public plat::TableViewDelegate,
                                      public plat::RefreshHeaderDelegate,
                                      public plat::LoadMoreFooterDelegate {
public:
    PLAT_CLASS_NAME(YTTravelCommentViewController)
    static constexpr int kPageSize = 10;

    std::string uidStr;
    plat::TableViewPtr tableView;
    plat::Value dateArray = plat::Value::array();
    // The last page that arrived; 0 before the first.
    int pageNo = 0;

    std::shared_ptr<plat::RefreshHeaderView> refreshHeader;
    std::shared_ptr<plat::LoadMoreFooterView> loadMoreFooter;
    plat::ViewPtr emptyView;

    void viewDidLoad() override;

    void refreshViewDidLoading(plat::RefreshHeaderView& header) override;
    void loadMoreViewDidLoading(plat::LoadMoreFooterView& footer) override;

    int numberOfRowsInSection(plat::TableView& tv, int section) override;
    plat::TableViewCellPtr cellForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override;
    void scrollViewDidScroll(plat::ScrollView& sv) override;
    void scrollViewDidEndDragging(plat::ScrollView& sv, bool decelerate) override;

    // A comment picture: the viewer on that comment's full pictures.
    void pictureCilck(plat::ViewPtr sender);
    // Comment time: whole seconds of the milliseconds, "yyyy-MM-dd HH:mm:ss".
    static std::string commentTime(const plat::Value& millis);
    // Thumbnail of a comment picture.
    static std::string thumbnailAddress(const std::string& picture);
    // The row for a comment, laid out; its height is the row's height.
    plat::TableViewCellPtr makeRow(const plat::Value& comment);

    // Which page is on its way (0: none).
    int pageLoading() const { return loadingPage_; }

private:
    void requestPage(int page);
    void pageAnswered(const plat::Value& answer, uint64_t generation, int page);
    void pageFailed(const plat::Value& failure, uint64_t generation);
    void showEmptyView(bool show);

    uint64_t generation_ = 0;
    int loadingPage_ = 0;
};

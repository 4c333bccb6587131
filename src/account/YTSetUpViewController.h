#pragma once
// The settings screen: password change, information pages, complaints, the
// welcome pages, the store review, the chat-history sync, the picture cache's
// size and clearing, and the log-out.

#include <string>

#include "platform/services/ChatClient.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/TableView.h"
#include "screenkit/YTBaseViewController.h"

// The sync panel's progress bar.
class YTSyncProgressBar : public plat::ProgressView {
public:
    explicit YTSyncProgressBar(plat::Rect frame) : ProgressView(frame) {}
    PLAT_CLASS_NAME(YTSyncProgressBar)
    void setProgress(double p) { ProgressView::setProgress(p, false); }
};

class YTSetUpViewController : public YTBaseViewController,
                              public plat::TableViewDataSource,
                              public plat::TableViewDelegate {
public:
    PLAT_CLASS_NAME(YTSetUpViewController)

    static constexpr int64_t kLogoutAlertTag = 101;
    static constexpr int64_t kSyncPanelTag = 46000;
    static constexpr int kAttachmentPort = 8052;
    // The chat-attachment server's port: the setting "chatAttachmentPort", else kAttachmentPort.
    static int attachmentPort();

    double MB = 0;
    plat::LabelPtr MBLab;
    plat::Value setUpAry;  // sections, each {"nameKey": [row titles]}
    std::shared_ptr<plat::TableView> setUpTableView;

    void viewDidLoad() override;

    // The rows, built on first use.
    const plat::Value& sections();

    int numberOfSectionsInTableView(plat::TableView& tv) override;
    int numberOfRowsInSection(plat::TableView& tv, int section) override;
    plat::TableViewCellPtr cellForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override;
    std::optional<double> heightForFooterInSection(plat::TableView& tv, int section) override;
    plat::ViewPtr viewForFooterInSection(plat::TableView& tv, int section) override;
    std::optional<double> heightForHeaderInSection(plat::TableView& tv, int section) override;
    void didSelectRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override;

    // Log-out.
    void cancelCilck(plat::ViewPtr sender);
    void alertViewClickedButtonAtIndex(plat::AlertView& alert, int index) override;
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);

    // Chat-history sync.
    void TongBuDBLoadData();
    void TBSuccessful(const plat::Value& answer);
    void TBFailure(const plat::Value& failure);
    void LoginSuccessful(const plat::Value& answer) override;

    // Both caches' size in megabytes, and their clearing.
    static double cacheMegabytes();
    static void clearCaches();
    // The store's review page of this application.
    static std::string reviewPageAddress();
    // The attachment server's address for an exported attachment address: the
    // file keeps the name the export gives it on the server.
    static std::string attachmentAddress(const std::string& exportedUrl);
    // The local file's name: ours (a digest of the exported address), nothing
    // copied from the address itself. ext: ".jpg" or ".amr".
    static std::string attachmentName(const std::string& exportedUrl, const std::string& ext);

private:
    void signOutHere();
    void openRow(int section, int row);
    // Rebuilds one history item; false when skipped. serviceNow is the
    // service's clock as the history answered.
    bool rebuildItem(const plat::Value& item, bool sent, const std::string& me, const plat::Value& serviceNow);
    void showPanel(size_t total);
    void updatePanel(size_t done, size_t total);
    plat::ViewPtr syncPanel_;
};

#pragma once
// The guide's services: the server's list page under the bar. "新增服务" opens
// an empty service editor, a service the page names opens the editor for it,
// and the page reloads after an editor has saved.

#include "screenkit/WebBridge.h"

class YTServiceManagementViewController : public YTPageScreenViewController {
public:
    PLAT_CLASS_NAME(YTServiceManagementViewController)
    static constexpr const char* kSavedNotification = "YTService_IncreaseViewController";

    YTServiceManagementViewController();
    void viewDidLoad() override;
    void PreservationClick(plat::ViewPtr sender) override;
    void IncreaseNotif();
    // {"id", "status"} of the service to change.
    void sendDataFromClient(const std::string& argument) override;
    // "/service15/jsp/guide/list?guide_id=<uid, percent-encoded>".
    static std::string pagePath();

private:
    void openEditor(std::shared_ptr<class YTService_IncreaseViewController> editor);
};

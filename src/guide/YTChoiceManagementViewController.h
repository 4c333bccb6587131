#pragma once
// The guide's featured lines: the server's list page under the bar. "新增"
// opens an empty featured-line editor, a line the page names opens the editor
// for it, and after any save of an editor opened here the page reloads its
// list by script.

#include "screenkit/WebBridge.h"

class YTChoiceManagementViewController : public YTPageScreenViewController {
public:
    PLAT_CLASS_NAME(YTChoiceManagementViewController)
    static constexpr const char* kSavedNotification = "YTNewFeaturedViewController";

    YTChoiceManagementViewController();
    void viewDidLoad() override;
    void PreservationClick(plat::ViewPtr sender) override;
    void IncreaseNotif();
    // {"lineid", "status"} of the line to edit.
    void sendDataFromClient(const std::string& argument) override;
    // "/pages/wap/page/app/guide-manage-line.jsp?accid=<uid, percent-encoded>".
    static std::string pagePath();

private:
    void openEditor(const plat::Value& gameDic);
};

/*
 * Declares the web list screen whose two entry points, the right-hand button and a call from the
 * page, both lead to one private editor opener, with a saved notification bringing the list up to
 * date.
 */
#pragma once

#include <string>

#include "platform/ui/View.h"
#include "screenkit/WebBridge.h"

namespace earlier {

class YTFreeManagementViewController : public YTPageScreenViewController {
public:
    PLAT_CLASS_NAME(YTFreeManagementViewController)
    static constexpr const char* kSavedNotification = "YTFree_IncreaseViewController";
    YTFreeManagementViewController();
    ~YTFreeManagementViewController() override;
    // "/arealine/guide/all/list?guide_uid=<uid, percent-encoded>".
    static std::string pagePath();
    void viewDidLoad() override;
    void PreservationClick(plat::ViewPtr sender) override;
    // The argument comes from the web page and is used unchanged as the editor's freeID.
    void sendDataFromClient(const std::string& argument) override;
    void IncreaseNotif();

private:
    void openEditor(const std::string& freeID);
};

}  // namespace earlier

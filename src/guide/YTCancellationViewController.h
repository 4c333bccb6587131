#pragma once
// The cancellation-policy chooser: the server's policy page, whose "choose"
// hands the policy back as {"id", "name"} through the completion handler and
// closes the screen, and whose "add" opens the custom-policy editor. The page
// is loaded again at every appearance, so a policy just saved can be chosen.

#include <functional>
#include <string>

#include "screenkit/WebBridge.h"

class YTCancellationViewController : public YTPageScreenViewController {
public:
    PLAT_CLASS_NAME(YTCancellationViewController)
    using Completion = std::function<void(const plat::Value& policy)>;

    YTCancellationViewController();

    std::string back_order;
    Completion cancellationBlock;
    void CancellationDic(Completion completion) { cancellationBlock = std::move(completion); }

    // The page's path and query on the server.
    std::string pagePath() const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool pageCommand(const std::string& command, const std::string& argument) override;
};

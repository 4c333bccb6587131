#pragma once
// The free travel-insurance form: a server page in which the traveller names
// the insured persons; the page's answer goes back to the booking form with
// the notification "InsuranceViewController" (the answer plus "json", its
// text) and the screen pops.

#include <string>

#include "screenkit/WebBridge.h"

class YTChoice_InsuranceViewController : public YTPageScreenViewController {
public:
    PLAT_CLASS_NAME(YTChoice_InsuranceViewController)
    static constexpr const char* kAnswerNotification = "InsuranceViewController";

    YTChoice_InsuranceViewController();

    int renshu = 1;
    bool ismodify = false;
    std::string jsStr;

    void viewDidLoad() override;
    void sendDataFromClient(const std::string& argument) override;

    // The page's path and query on the server.
    std::string pagePath() const;
};

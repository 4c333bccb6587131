/*
 * Shows the server's insurance form in a web view and hands the page's answer back to the screen
 * that opened it. The opener sets renshu, and for a change also ismodify and jsStr, before the
 * view loads, since viewDidLoad builds the address from them.
 */
#include "booking/YTChoice_InsuranceViewController.h"

#include "platform/foundation/Text.h"

using namespace plat;

YTChoice_InsuranceViewController::YTChoice_InsuranceViewController() {
    // The argument ends at a second "://"; the page drives the overlay itself.
    pageOptions.rejoin = false;
    pageOptions.placeholderOnDecision = false;
    pageOptions.overlayOnLoad = false;
    pageOptions.loadsHideOverlay = false;
    pageOptions.failurePlaceholder = PageScreenOptions::FailurePlaceholder::Never;
}

// jsStr is read only when ismodify is set. Unescaped, an "&" inside it would end the insurance
// value early.
std::string YTChoice_InsuranceViewController::pagePath() const {
    if (!ismodify) return format("/pages/wap/page/app/insure-detail.jsp?insuretype=0&insurenum=%d", renshu);
    // The earlier answer travels as one query value, escaped as such.
    return format("/orderInsurance/orderInsuranceQuery?insurenum=%d&insurance=%@", renshu, percentEncode(jsStr));
}

void YTChoice_InsuranceViewController::viewDidLoad() {
    YTPageScreenViewController::viewDidLoad();
    view()->addSubview(addNav("免费领取旅行意外险", kLeftBack, kNone));
    if (webView) {
        webView->setOpaque(false);
        webView->setBackgroundColor(Color::clear());
    }
    loadPage(pagePath());
}

void YTChoice_InsuranceViewController::sendDataFromClient(const std::string& argument) {
    answerOpener(kAnswerNotification, argument, true);
}

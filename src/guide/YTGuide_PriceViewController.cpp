/*
 * Hosts a web page that edits a price rule and relays data between it and the opener. Once the
 * page has loaded it is given moneyJSON; the save button asks it to submit, and its reply arrives
 * in sendDataFromClient and is passed on as a notification. jiemianStr and moneyJSON therefore
 * have to be set before the screen is shown.
 */
#include "guide/YTGuide_PriceViewController.h"

#include "platform/media/ImageCodec.h"

using namespace plat;

YTGuide_PriceViewController::YTGuide_PriceViewController() {
    pageOptions.rejoin = false;
    pageOptions.overlayOnLoad = false;
    pageOptions.loadsHideOverlay = false;
    pageOptions.failurePlaceholder = PageScreenOptions::FailurePlaceholder::Never;
}

void YTGuide_PriceViewController::viewDidLoad() {
    YTPageScreenViewController::viewDidLoad();
    view()->addSubview(addNav("", kLeftBack, kRightText));
    nav_rightBtn->setTitle("保存");
    nav_rightBtn->setImage(imageNamed(""));
    nav_rightBtn->setTitleColor(Color::rgb(0, 156, 255));
    titleLab->setText(jiemianStr);
    webView->setBackgroundColor(Color::rgb(210, 210, 210));
    loadPage(kPagePath);
}

// Returns before there is a result: the page answers later through sendDataFromClient.
void YTGuide_PriceViewController::PreservationClick(ViewPtr) { runScript("WAP.guideRulePriceSubmit();"); }

void YTGuide_PriceViewController::loadCompleted(const std::string&) {
    // The rule goes in as an escaped literal: a quote in it cannot end the string.
    runScriptCall("WAP.guideRulePriceHTML", moneyJSON.value_or(""));
}

void YTGuide_PriceViewController::sendDataFromClient(const std::string& argument) {
    answerOpener(kAnswerNotification, argument, false);
}

void YTGuide_PriceViewController::performCommand(const std::string& command, const std::string& argument) {
    if (command == "showLoading" || command == "closeLoading") return;
    if (command == "showToast") return alertString(argument);
    YTPageScreenViewController::performCommand(command, argument);
}

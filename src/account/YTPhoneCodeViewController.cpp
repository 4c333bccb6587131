/*
 * Runs the part of a form that asks for a country, a phone number and an SMS code.
 * bindPhoneAndCode picks the views out of the form and has to run before the view appears or the
 * countdown ticks, since both dereference what it stores.
 */
#include "account/YTPhoneCodeViewController.h"

#include "account/YTAreaCodeViewController.h"

using namespace plat;

// Covers a screen destroyed without a last viewDidDisappear.
YTPhoneCodeViewController::~YTPhoneCodeViewController() { countdown.stop(); }

void YTPhoneCodeViewController::viewWillAppear(bool animated) {
    YTBaseViewController::viewWillAppear(animated);
    // Repeated at each appearance, so the row is filled afresh on the way back from the country
    // picker.
    account::showCountryRow(*regionTxt, *regionLab, false);
}

void YTPhoneCodeViewController::viewDidDisappear(bool animated) {
    YTBaseViewController::viewDidDisappear(animated);
    // Covered by the country picker the countdown goes on; taken off the
    // stack it stops, so no timer outlives the screen.
    if (account::offNavigationStack(*this)) countdown.stop();
}

void YTPhoneCodeViewController::bindPhoneAndCode(View& form, int64_t first) {
    auto rows = account::bindCountryAndPhone(form, first);
    rows.row->addTarget(this, &YTPhoneCodeViewController::regionCilck, TouchUpInside);
    regionTxt = rows.regionTxt;
    regionLab = rows.regionLab;
    phoneTxt = rows.phoneTxt;
    // With first at 100 the button is 104 and the code field 105.
    VerificationBtn = account::viewAt<Button>(form, first + 4);
    VerificationBtn->addTarget(this, &YTPhoneCodeViewController::verificationdCilck, TouchUpInside);
    VerificationTxt = account::viewAt<TextField>(form, first + 5);
}

bool YTPhoneCodeViewController::textFieldShouldReturn(TextField&) {
    view()->endEditing(true);
    return true;
}

void YTPhoneCodeViewController::tap() { view()->endEditing(true); }

void YTPhoneCodeViewController::regionCilck(ViewPtr) {
    if (auto nav = navigationController()) nav->pushViewController(std::make_shared<YTAreaCodeViewController>(), true);
}

void YTPhoneCodeViewController::timeReduce() { countdown.tick(*VerificationBtn); }

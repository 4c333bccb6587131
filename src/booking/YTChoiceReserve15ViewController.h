#pragma once
// The booking form of a featured line: travellers up to the length of the
// line's price list, a start day from the line's calendar, the escort service
// always included, extra services priced once, insurance and contact data.

#include "booking/BookingFormScreen.h"

class YTChoiceReserve15ViewController : public BookingFormScreen {
public:
    PLAT_CLASS_NAME(YTChoiceReserve15ViewController)
    static constexpr int64_t kEscortPriceTag = 500;

    // The line's price list (entry k-1: the whole line for k travellers).
    plat::Value detailPriceArray = plat::Value::array();

    void LoadData() override;
    void Successful(const plat::Value& answer) override;
    // A lapsed log-in is renewed and the line asked for again.
    void Failure(const plat::Value& answer) override;
    void LoginSuccessful(const plat::Value& answer) override;

    plat::Value bookingSummary() const override;
    // The escort row's first line: black, grey, red, grey, in the label's 14-point font.
    static plat::AttributedString peiYouAttributedColorStr(const std::string& s1, const std::string& s2,
                                                           const std::string& s3, const std::string& s4);

protected:
    plat::ViewPtr makeCard(double width) override;
    double listHeaderHeight() const override { return 100; }
    void addListHeaderExtras(plat::View& header, double width) override;
    void refreshListHeader() override;
    std::optional<plat::SplitAmount> servicePrice(const plat::Value& service) const override;
    rules::Amount computeTotal() const override;
    std::shared_ptr<YTBaseViewController> makeCalendar() override;
    void showDates() override;
    bool needsService() const override { return false; }
    std::shared_ptr<YTBaseViewController> makeConfirmation(const plat::Value& summary) override;
};

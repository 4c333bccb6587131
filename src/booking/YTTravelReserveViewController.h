#pragma once
// The form on which a traveller books a guide's services: travellers, travel
// days, services priced per day (pick-ups once), insurance and contact data.
// It hands the booking to the confirmation.

#include "booking/BookingFormScreen.h"

class YTTravelReserveViewController : public BookingFormScreen {
public:
    PLAT_CLASS_NAME(YTTravelReserveViewController)

    void LoadData() override;
    void Successful(const plat::Value& answer) override;

    // The booking as handed to the confirmation.
    plat::Value bookingSummary() const override;

protected:
    plat::ViewPtr makeCard(double width) override;
    std::optional<plat::SplitAmount> servicePrice(const plat::Value& service) const override;
    rules::Amount computeTotal() const override;
    std::shared_ptr<YTBaseViewController> makeCalendar() override;
    void showDates() override;
    std::shared_ptr<YTBaseViewController> makeConfirmation(const plat::Value& summary) override;
};

#pragma once
// The last step of booking a guide: the booking read-only, a coupon, the price
// breakdown, and the order creation ("/order15/add").

#include "booking/BookingConfirmScreen.h"

class YTTravelConfirmResViewController : public BookingConfirmScreen {
public:
    PLAT_CLASS_NAME(YTTravelConfirmResViewController)

    // The booked days ("yyyyMMdd"), copied from the booking as the screen loads.
    plat::Value dateAry = plat::Value::array();

    void viewDidLoad() override;
    plat::Value orderRequest() const override;

protected:
    std::string selLine() const override { return "0"; }
    std::string countAreaId() const override { return dataDic["area_id"].stringValue(); }
    plat::ViewPtr makeCard(double width) override;
    std::string tripSecondRow() const override;
    std::optional<plat::SplitAmount> servicePrice(const plat::Value& service) const override;
    std::vector<PriceRow> priceRows() const override;
    std::string orderPath() const override { return "/order15/add"; }
    plat::Value orderOf(const plat::Value& answer) const override { return answer["respBody"]["order"]; }
};

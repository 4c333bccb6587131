#pragma once
// The last step of booking a featured line: the booking read-only with the
// escort service, a coupon, the price breakdown from the line's price, and the
// order creation ("/choice/addOrder").

#include "booking/BookingConfirmScreen.h"

class YTChoiceConfirmResViewController : public BookingConfirmScreen {
public:
    PLAT_CLASS_NAME(YTChoiceConfirmResViewController)
    static constexpr int64_t kEscortPriceTag = 500;

    plat::Value orderRequest() const override;
    // The line's price list.
    plat::Value detailPriceArray() const;
    // The escort row's first line, as the form writes it.
    static plat::AttributedString peiYouAttributedColorStr(const std::string& s1, const std::string& s2,
                                                           const std::string& s3, const std::string& s4);

protected:
    std::string selLine() const override { return "1"; }
    std::string countAreaId() const override { return dataDic["areaCity"].stringValue(); }
    plat::ViewPtr makeCard(double width) override;
    std::string tripSecondRow() const override;
    double listHeaderHeight() const override { return 100; }
    void addListHeaderExtras(plat::View& header, double width) override;
    std::optional<plat::SplitAmount> servicePrice(const plat::Value& service) const override;
    std::vector<PriceRow> priceRows() const override;
    std::string orderPath() const override { return "/choice/addOrder"; }
    plat::Value orderOf(const plat::Value& answer) const override { return answer["respBody"]["orderInfo"]; }
};

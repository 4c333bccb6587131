#pragma once
// What the order details' services table reads from the order: the flight
// list of the pick-up and drop-off services, the flight argument sent back,
// the pictures of a service and the price its header shows. Pure, so the
// readings of odd server values can be checked without a screen.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Cents.h"
#include "platform/foundation/Value.h"
#include "rules/OrderBar.h"

namespace rules {

// SERVICE_TYPE 41 to 44.
bool hasFlight(const plat::Value& service);

// One entry {"id", "serviceType", "name"} per pick-up or drop-off service, in
// service order. fligt is the order's list of "ID,flight" texts (a JSON text,
// or the list itself): each text is split at its first comma only, so a
// flight text may hold commas; a text without one names no flight; a later
// text for the same service wins.
plat::Value flightList(const plat::Value& services, const plat::Value& fligt);

// The name of the first entry for that service id ("" without one).
std::string flightNameFor(const plat::Value& list, const std::string& serviceId);
// Index of the first entry for that service id.
std::optional<size_t> flightIndexFor(const plat::Value& list, const std::string& serviceId);

// The "fligt" argument: "id,name" of every entry with a name, in list order.
plat::Value flightArgument(const plat::Value& list);

// Every picture address of SERVICE_IMG (split at ",", blanks dropped), and
// the ones a service header shows (the first three).
std::vector<std::string> allServicePictures(const plat::Value& service);
std::vector<std::string> headerPictures(const plat::Value& service);

// The header's price for the order's travellers, or nullopt for none (no
// such entry, no travellers). The guide-service screen shows a pick-up's
// entry as sent (on an order of transfers alone, its first) and any other
// service's entry times the days; the featured-line screen shows the entry
// as sent for every type.
std::optional<plat::SplitAmount> serviceHeaderPrice(const plat::Value& service, int64_t travellers, int64_t days,
                                                    DetailKind kind);

// The detail's travellers line, its title and value: "出行人数" with "N人"
// of tp_run_num; an order of transfers alone has no traveller count, and
// shows "接送次数" with its trips ("N次" of pp_num). A count that cannot be
// read shows "--", never "0人".
struct PartyLine {
    std::string title;
    std::string value;
};
PartyLine partyLine(const plat::Value& order);

// Entry travellers-1 of a list of amounts (the featured line's package
// prices), split as sent; nullopt when there is none.
std::optional<plat::SplitAmount> packagePrice(const plat::Value& prices, int64_t travellers);

// Picture tags: a service header's buttons and the comment row's.
constexpr int64_t kServicePictureTag = 1008600;
constexpr int64_t kCommentPictureTag = 10000;
// The flight field and "修改" button of a section, the flight alert and its field.
constexpr int64_t kFlightFieldTag = 350;
constexpr int64_t kFlightButtonTag = 500;
constexpr int64_t kFlightAlertTag = 800;
constexpr int64_t kFlightAlertFieldTag = 666;

}  // namespace rules

#pragma once
// A feature area's part of the sample server (booking, orders, chat, the
// guide's own screens…): it answers the paths and pages of its area, next to
// the core paths of SampleServer.cpp. What a module keeps (accounts, orders,
// busy days, applications, and what only one area reads) lives in the one
// world store (ModuleContext::world), so it outlives a restart. The server asks each
// module in turn for any path it does not know itself; a module answers
// std::nullopt for a path that is not its own.
//
// Modules are called one at a time under the server's lock, so their state
// and the world need no lock of their own. After each call the server writes
// the world's records the call reached for a change (find, operator[],
// mutable accessors; a loop over a collection only reads), and when that
// fails answers the call as a failure with those records as they were.

#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DayKey.h"
#include "SampleData.h"
#include "SampleWorld.h"
#include "StrictNumbers.h"
#include "platform/foundation/Value.h"
#include "rules/Money.h"
#include "rules/Prices.h"

namespace sample {

struct ModulePart {
    std::string name, fileName, contentType, body;
    // The upload the server kept it as before asking the modules (the
    // wonderful moments' pictures); empty when it kept none.
    std::string stored;
};

struct ModuleCall {
    std::string method, path;                // path without a trailing "/"
    std::map<std::string, std::string> query;  // decoded
    std::map<std::string, std::string> form;   // decoded form fields (multipart fields without a file name)
    std::vector<ModulePart> files;           // multipart parts that carry a file name
    plat::Value args = plat::Value::object();  // "plainText", parsed
    bool badPlainText = false;               // "plainText" was sent but is not a JSON object
    // The signed-in account of the session cookie, if any. The pointers stay
    // valid for the call only.
    std::string uid;
    plat::Value* user = nullptr;     // its user record (status, names…), changeable
    plat::Value* coupons = nullptr;  // its coupons, changeable
    WorldAccount* account = nullptr;  // the whole account in the world store

    std::string arg(const std::string& key) const { return args[key].stringValue(); }
    bool hasArg(const std::string& key) const { return args[key].isString() || args[key].isNumber(); }
    bool signedIn() const { return !uid.empty(); }
    // The account the address or form names is the session's own: only then
    // is an account's private answer given (anyone may write any uid there).
    bool isOwnAccount(const std::string& named) const { return signedIn() && named == uid; }
};

struct ModuleReply {
    int status = 200;
    std::string contentType = "application/json; charset=utf-8";
    std::string body;
};

// The usual answer envelope {"errCode", "msg", "respBody"}.
ModuleReply moduleEnvelope(const char* code, const char* msg, const plat::Value* body);
inline ModuleReply moduleOk(const plat::Value& body = plat::Value("")) { return moduleEnvelope("0000", "成功", &body); }
inline ModuleReply moduleFail(const char* code, const char* msg) { return moduleEnvelope(code, msg, nullptr); }
inline ModuleReply moduleBadArgs() { return moduleFail("0001", "参数错误"); }
inline ModuleReply moduleNoSession() { return moduleFail("0107", "登录已失效，请重新登录"); }
// A guide's own call from an account that is no approved guide (SampleWorld::guide).
inline ModuleReply moduleNotGuide() { return moduleFail("0001", "你还不是向导"); }

// The longest text a path keeps under an argument, in UTF-16 units as the
// screens count them, and the field's name for the refusal.
struct TextLimit {
    const char* key;
    size_t most;
    const char* name;
};
// A featured line's texts, as long as the line editor's fields let them be:
// its title, its description, each highlight ("notice") and each travel
// notice ("contain_pro"). The sample's own lines hold to them too.
inline constexpr size_t kLineTitle = 10;
inline constexpr size_t kLineContent = 15;
inline constexpr size_t kLineHighlight = 20;
inline constexpr size_t kLineNotice = 50;
// The refusal of the first argument longer than its limit ("昵称不能超过10个字"),
// before anything is kept; nothing when every one fits.
std::optional<ModuleReply> refuseOverLong(const plat::Value& args, std::initializer_list<TextLimit> limits);
// The same for one text, under the field's name.
std::optional<ModuleReply> refuseOverLong(const std::string& text, const TextLimit& limit);
// The characters of a text as a reader counts them (extended grapheme
// clusters: "👨‍👩‍👧‍👦" is one, "😀" one), each by its length in bytes; none
// when they cannot be counted.
std::optional<std::vector<size_t>> readerCharacterBytes(std::string_view text);
// Why a text longer than its limit counted so is refused, with the same
// message as refuseOverLong; while they cannot be counted (no ICU), a text is held to the
// limit in UTF-16 units, never let through uncounted. Each of its characters
// is held to kMaxBytesPerCharacterAsRead bytes ("<name>过长"; so is the whole
// past that many for each character it may hold), and a control character
// other than a line break is refused ("<name>不能含有控制字符"), as
// DoorBounds.h says. The refusal's message; nothing when the text fits.
std::optional<std::string> overLongAsRead(std::string_view text, const TextLimit& limit);
// A small phone-sized HTML page.
ModuleReply moduleHtml(const std::string& html);

// The days the booking calendars of both generations offer: none before
// today, and (their months running on without end) none past a year ahead.
inline constexpr size_t kBookingCalendarDays = 366;
// The refusal ("0001" and why) of a list of booked days, each read once
// (DayKey.h): a day twice, or a day it does not offer, today being the
// world's (SampleWorld::now); none when all fit. A list longer than the
// calendar never gets here (DoorBounds.h).
std::optional<ModuleReply> refuseBookedDays(const std::vector<DayKey>& days, double now);
// The insured persons an order is booked with, as the order keeps them
// ({"id", "INSURANCE_NAME", "INSURANCE_CARD"}): those the insurance page kept
// for the account (SampleWorld::insuredPersons), named by id, in the list's
// order. No list, or an empty one, is none. Refused ("0001" and why) when
// it is not as long as the travellers, names a person twice, or names one
// that is not the account's own (another account's is told as unknown).
std::optional<ModuleReply> refuseInsured(const SampleWorld& world, const std::string& uid, const plat::Value& ids,
                                         int64_t travellers, plat::Value& persons);
inline constexpr size_t kMaxInsuredPerBooking = rules::kMaxTravellers;  // the guide booking form's most travellers
// A featured line is booked for as many travellers as its price list names.
inline constexpr size_t kMaxInsuredPerLine = kMaxPriceEntries;
// A price a guide keeps is a table {"price": [...]} whose entry k is the
// whole price for k + 1 travellers (as the price page sends it), each entry
// an amount as StrictNumbers.h reads one, above 0 and at most the price
// ceiling. The refusal of a table a path would keep ("价格须大于0",
// "价格不能超过100万元", "参数错误"); none when it is one, and `kept` is then
// the table in its one written form, the text the path keeps.
std::optional<ModuleReply> refusePriceTable(const std::string& priceText, std::string& kept);
// What a booking charges for that many travellers: the table's entry for
// them, when it is chargeable; nothing when it names no such price for them.
// A line's travellers are bounded so by its own table.
rules::Amount priceForTravellers(const plat::Value& priceText, int64_t travellers);
// A booking of more travellers than the line is priced for.
inline ModuleReply moduleTooManyTravellers() { return moduleFail("0203", "人数超过线路限制"); }
// What a booking charges with the coupon its "saverTicketId" names: the
// order's sum with the coupon applied as the booking's form reads it
// (`shownBy`; the booking rule, rules::applyCoupon, when none is given), the
// coupon then taken from the caller's and kept in `used` for the order.
// No coupon named: the sum, nothing taken. Nothing, and nothing taken, for a
// coupon the caller cannot use: none the caller holds, one usableCoupon
// does not read, or one that leaves nothing to pay (no order is kept at 0).
using CouponRule = rules::CouponOutcome (*)(int64_t sum, const plat::Value& coupon);
// A coupon an account holds as the booking paths read it: an object under a
// text "qid", its amount read by keptCouponAmount. The coupon as the rules
// are to read it (its amount in its one written form); nothing for one that
// cannot be used. Only such a coupon is counted as usable, offered on the
// chooser and spent.
std::optional<plat::Value> usableCoupon(const plat::Value& held);
size_t usableCoupons(const plat::Value* held);
rules::Amount spendCoupon(ModuleCall& c, int64_t sum, plat::Value& used, CouponRule shownBy = nullptr);
inline ModuleReply moduleCouponUnusable() { return moduleFail("0204", "优惠券不可用"); }
// The coupons an order keeps as the traveller held them, as its details
// answer them ("lsTicket"): as the form that booked it read each. The first
// screens' line form, whose orders keep their own "pay_status", takes a
// "201" coupon that is no line's off as an amount, which the current
// details read from the amount-off kind.
plat::Value couponsAsUsed(const plat::Value& kept, bool bookedOnFirstForm);
// Text made safe to put into a page or an attribute.
std::string htmlEscape(std::string_view text);

class SampleModule {
public:
    virtual ~SampleModule() = default;
    virtual std::optional<ModuleReply> handle(ModuleCall& call) = 0;
    // The account's entries in the lists only this module keeps (each
    // bounded per account); none by default.
    virtual size_t keptFor(const std::string& uid) const { return 0; }
};

// What a module may use of the server: its address, the shared sample and the
// world store every area reads and writes.
struct ModuleContext {
    std::string host;  // "http://127.0.0.1:PORT"
    const SampleData* data = nullptr;
    SampleWorld* world = nullptr;
};

// One factory per feature area; each lives in its own file.
std::unique_ptr<SampleModule> makeBookingModule(const ModuleContext& ctx);
std::unique_ptr<SampleModule> makeOrdersModule(const ModuleContext& ctx);
std::unique_ptr<SampleModule> makeChatModule(const ModuleContext& ctx);
std::unique_ptr<SampleModule> makeGuideModule(const ModuleContext& ctx);
std::unique_ptr<SampleModule> makeOfferingsModule(const ModuleContext& ctx);
// The current screens' sample orders of an account (one in each state, of
// the first sample guide's services and of his first line), made once, at
// their first need; the orders module makes them as its paths need them.
void seedOrders(const ModuleContext& ctx, const std::string& buyerUid);
// The first-generation screens' paths, one module per area.
std::unique_ptr<SampleModule> makeEarlierBookingModule(const ModuleContext& ctx);
std::unique_ptr<SampleModule> makeEarlierOrdersModule(const ModuleContext& ctx);
std::unique_ptr<SampleModule> makeEarlierGuideModule(const ModuleContext& ctx);
std::unique_ptr<SampleModule> makeEarlierAccountModule(const ModuleContext& ctx);
std::unique_ptr<SampleModule> makeEarlierProfileModule(const ModuleContext& ctx);
std::unique_ptr<SampleModule> makeEarlierChatEntryModule(const ModuleContext& ctx);

}  // namespace sample

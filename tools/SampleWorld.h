#pragma once
// The sample server's one store: accounts, sessions, orders with their
// itineraries, the guides' busy days and offerings (services and featured
// lines), guide applications and uploads. The
// core paths and every module read and write this same store, so an order
// booked through one area is the order every other area sees. Given a
// folder, it is kept there across restarts: an SQLite store of records
// (kind, key, JSON) and the uploaded files beside it, owner-only. Each
// collection notes the records a request reaches for a change
// (WorldRecords.h); save() writes those that changed, in one transaction,
// and when that fails puts them back as they were. Every record is kept under
// a key of its own and as JSON any reader takes; one that cannot be read is
// named on stderr and left as it is, never written over. A change answered
// ok is on disk (synchronous=FULL). A "world.json" of an earlier run is taken
// in at the first start of a folder that never had a store, and once the
// store holds it, set aside byte for byte as "world.json.taken-in".
// A collection added here is one of WorldRecords.h's kinds, named in
// eachCollection, with its section in toValue and fromValue.
//
// Used under the server's lock only; it has no lock of its own.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "DayKey.h"
#include "GuideDays.h"
#include "KeptOrder.h"
#include "KeptValue.h"
#include "SampleData.h"
#include "WorldRecords.h"
#include "platform/foundation/Value.h"

namespace plat {
class Database;
}

namespace sample {

// What a start read of the accounts whose records cannot be read (SampleWorld.cpp).
struct UnreadAccounts;

// The cancellation policy of a guide who has not chosen one: "宽松".
inline constexpr const char* kDefaultPolicy = "1";

struct WorldSession {
    std::string uid;  // empty until a log-in
    // An SMS check under way: "regist" or "retrieve", for this phone.
    std::string purpose, phone, phoneType;
    bool verified = false;
    int64_t made = 0;  // order of making, so the oldest go first
    // When it was last used (seconds, on the program's clock), to the hour:
    // noted at most once an hour (SampleWorld::noteUse), so reading writes nothing
    // more often. 0: not since it was kept by a version that did not note it.
    double lastUsed = 0;
    double codeSent = 0;  // when its SMS code was sent (the program's clock)
    bool operator==(const WorldSession&) const = default;
};

// A file "/fs/upload" stored: who sent it, its size and when (seconds, on
// the program's clock), and whether it is an identity document (a passport
// or ID card a path was handed), shown to its owner's sessions alone.
struct WorldUpload {
    std::string owner;
    uint64_t size = 0;
    double at = 0;
    bool document = false;
    bool operator==(const WorldUpload&) const = default;
};

struct WorldAccount {
    std::string phone, phoneType;
    std::string passwordMd5;  // lower-case hex: the form the silent re-login sends; never kept in the clear
    plat::Value user, services;
    std::vector<std::string> favouriteLines;
    plat::Value coupons = plat::Value::array();
    std::string signedInDay;
    int points = 100;
    bool operator==(const WorldAccount&) const = default;
};

struct WorldOrder {
    std::string buyer;     // the traveller's uid
    std::string guideUid;  // who serves it
    // The rest is kept as read from the store until a path reads it
    // (KeptValue.h): a kept world's start reads only what kRecordStartKeys names.
    KeptValue record;    // OrderRecord
    KeptValue insured = plat::Value::array();
    KeptValue coupons = plat::Value::array();   // the coupon it was booked with ("lsTicket"), if any
    KeptValue comments = plat::Value::array();  // the traveller's comment, once rated
    KeptValue dates = plat::Value::array();  // "yyyy-MM-dd" days booked; empty: from start_date and days
    // Each hand-off to a payment service: {"handoff", "answer"}, the answer
    // the person gave on the service's page ("confirm", "fail", "cancel"),
    // empty while none came; a confirmation that came after the order's
    // hour to pay is marked "late" (true), one within it "late" false.
    KeptValue payments = plat::Value::array();
    KeptValue policy;       // the cancellation policy it was booked under (SampleWorld::policy); null: the guide's
    KeptValue refundQuote;  // the quote it was refunded by, once refunded
    // "yyyyMMdd": the world's day its refund was applied for; empty: none kept.
    // One kept as anything else is kept as its JSON text, marked unread (kRefundDayUnread).
    std::string refundDay;
    // The state the world's day brought a paid order to, recorded the first
    // time the world saw it reached (SampleWorld::settleReached): "2" its trip
    // ended, "4" its refund settled; empty while none was. Moving the world's
    // day back later changes neither.
    // A `settled` kept as anything else is kept as its JSON text, marked
    // unread: written back as it was, never taken as settled (recordedState),
    // nor settled over (keptSettledOf).
    std::string settled;
    // Made by the sample world to show an account an order in each state
    // (every account gets its own on the same days): it holds none of its
    // guide's days, so no account's samples take a day from a real booking
    // or fill a guide's calendar.
    bool sample = false;
    // Unpaid, its hour to pay ran out while the world looked: recorded, so a
    // world's day moved back later never makes it payable, nor its days held, again.
    bool lapsed = false;
    bool settledUnread = false;
    // Its top-level members kept as no path writes them ("sample": "yes",
    // "refundDay": "zzz"): marked here, never taken for a value (KeptOrder),
    // and written back as they were kept ("sample" and "lapsed" from
    // unreadText, their JSON texts as one object; "refundDay" from itself).
    enum : uint8_t { kSampleUnread = 1, kLapsedUnread = 2, kRefundDayUnread = 4 };
    uint8_t unread = 0;
    std::string unreadText;
    bool operator==(const WorldOrder&) const = default;

    // Its readings below are KeptOrder's (KeptOrder.h), defined there.

    // The state recorded it reached ("2", "4"), "" for none or one that cannot be read.
    std::string_view recordedState() const { return settledUnread ? std::string_view() : std::string_view(settled); }

    // The person confirmed one of its hand-offs on the payment service's
    // page, not after its hour to pay (one kept without its time counts).
    bool paymentConfirmed() const {
        for (const auto& p : payments.items())
            if (p["answer"].stringValue() == "confirm" && !p["late"].boolValue()) return true;
        return false;
    }
    // The payment service tells of the person's answer on the page of its
    // hand-off `index`, now (the world's clock); the first answer stands. A
    // hand-off expires with the order it pays for: a confirmation within the
    // order's hour to pay pays it at once, so it pays whenever its result is
    // asked for; one after that hour pays nothing, and the order stays
    // lapsed and holds no day.
    void answerHandOff(size_t index, const std::string& answer, double now);
    // The result query's reading ("/order15/getPayResult", "/order/getPayResult"):
    // paid; refused as expired ("0304"), a hand-off confirmed only after its
    // hour; or not paid ("0303"). A confirmation kept without its time (by an
    // earlier version) pays only while the hour still runs.
    // Unreadable: unpaid, and what its payment reads cannot be read (KeptOrder::unpayable).
    enum class PayResult { Paid, Expired, Unpaid, Unreadable };
    PayResult payResult(double now);
    // Paid, as each generation's screens read it.
    void markPaid();

    // The one rule every list, detail and payment reads: an unpaid order can
    // be paid for kPaymentWindow seconds from its making, and not once its
    // first day is behind today; after that it is expired. `now` is the
    // world's clock (SampleWorld::now).
    static constexpr int64_t kPaymentWindow = 3600;
    // Seconds left to pay now; 0 once paid or expired.
    // Each reading of the clock below may be given today's "yyyyMMdd" as
    // well, so a walk of every order reads the calendar once.
    int64_t secondsToPay(double now, std::string_view today = {}) const;
    bool unpaid() const { return stateTextOf(record.member("status")) == "0"; }
    // Its kept state is one the world writes, a text "0" to "4", and, while
    // unpaid, with the making time its hour to pay runs from; any other
    // (none, a number, an unknown text, an unpaid order made at no readable
    // time) is a record that cannot be read and is never taken for a state:
    // neither paid nor unpaid, never lapsed. So is one whose state recorded,
    // flags or refund day cannot be read, and an unpaid one whose hand-offs
    // cannot be (one may have paid it): KeptOrder::stateRead, read alone.
    bool stateKnown() const;
    // When it was made (seconds), from its "createDate" as the paths write
    // it (the text of its milliseconds); none when that cannot be read.
    std::optional<int64_t> madeAt() const;
    // Paid at some time: a known state past unpaid ("1" to "4").
    bool paidOnce() const { return stateKnown() && !unpaid(); }
    // What a path that needs its state answers an order whose state cannot be read.
    static constexpr const char* kStateUnread = "订单状态无法读取";
    // The members of its record the start reads (the ledger's check, the
    // indexes), read without reading the rest of a record kept as text.
    static const std::vector<std::string_view> kRecordStartKeys;
    std::string recordText(std::string_view key) const { return record.memberText(key); }
    bool expired(double now, std::string_view today = {}) const { return unpaid() && secondsToPay(now, today) == 0; }

    // The trip's last day ("yyyyMMdd"): of its booked days and the days of
    // each service; empty when it names none.
    std::string lastDay() const;
    // Its trip ended: recorded so (rated, waiting for its rating, settled
    // "2"), else its last day is behind today.
    bool tripOver(double now, std::string_view today = {}) const;
    // The one rule for a trip's end, read by both generations' lists and
    // details, the rating, the refund and the itinerary: a paid order ("1")
    // whose last day is behind today waits for its rating ("2"); one whose
    // refund was applied for stays paid until the world settles it, on the
    // first day after the day it was applied for, and is refunded ("4") from
    // then on. A state recorded (`settled`) stands first; until the world
    // records it, it is read from the clock, so both sides read the same.
    std::string statusAt(double now, std::string_view today = {}) const;
    // Whether it holds its guide's days now: unpaid within its hour to pay,
    // or paid and not refunded; a sample order never.
    bool holdsDays(double now, std::string_view today = {}) const;
    // The traveller applied for its refund ("is_confirm_payment" "2", as
    // KeptOrder reads it); not when that cannot be read, which makes its
    // state one that cannot be read (stateKnown), so no path settles it.
    bool refundApplied() const;
    // Its flags, its recorded state, its refund's day and whether its refund
    // was applied for can all be read: what decides its state besides the
    // state kept (and, unpaid, its hand-offs).
    bool flagsRead() const;
    // Its refund is settled: recorded so, or today is past the day it was
    // applied for (one kept without that day was applied for on an earlier day).
    bool refundSettled(double now, std::string_view today = {}) const;
    // Its guide can write or change its itinerary: paid, the trip still to
    // come, and no refund applied for.
    bool itineraryOpen(double now) const { return statusAt(now) == "1" && !refundApplied(); }
};

class SampleWorld {
public:
    // An empty folder keeps everything in memory for the run. host is the
    // server's "http://127.0.0.1:PORT": addresses kept under another port
    // from an earlier run are moved to it.
    // dayShift: the world's own day from the start (setDayShift), so the
    // start's check of the ledger reads the orders on the world's clock.
    SampleWorld(const SampleData& data, std::string folder, std::string host = {}, int dayShift = 0);
    ~SampleWorld();
    SampleWorld(const SampleWorld&) = delete;
    SampleWorld& operator=(const SampleWorld&) = delete;

    // The world's clock: the program's, moved by whole days when the sample
    // server was given a day of its own (SampleServer::Settings::dayShift).
    // Every date the world and its paths read or stamp comes from here.
    double now() const;
    void setDayShift(int days) { dayShift_ = days; }
    int dayShift() const { return dayShift_; }

    // Accounts by uid (push_back keeps a new one under its own).
    RecordMap<WorldAccount> accounts{"accounts", &accountValue, {&phoneOf, &messagingIdOf}, &uidOf};
    // Sessions by id, found by their account and by the number their code waits for.
    RecordMap<WorldSession> sessions{"sessions", &sessionValue, {&sessionUidOf, &codePhoneOf}};
    RecordMap<WorldOrder> orders{"orders", &orderValue, {&buyerOf, &guideOf, &ratedGuideOf, &raterOf, &dueDayOf, &lapseOf}};
    RecordMap<plat::Value> itineraries{"itineraries", &same};  // order id -> its written days
    RecordMap<plat::Value> busyDays{"busyDays", &same};        // guide uid -> ["yyyy-MM-dd"] the guide set
    // The ledger of the guides' days held by orders, one record a guide's day
    // ("uid/yyyy-MM-dd" -> {"guide", "day", "order", "until"}: the order that
    // holds it, and for an unpaid one the end of its hour to pay, on the
    // world's clock), found by guide. Every booking path checks
    // it and every change of an order brings its holds up to date (save), so
    // a check and its hold cost the same however many orders there are; at
    // every start it is checked against the live orders (GuideDays.h).
    RecordMap<LedgerRow> guideDays{"guideDays", &ledgerValue, {&heldGuideOf}};
    RecordMap<plat::Value> applications{"applications", &same};  // uid -> the guide application sent
    RecordSet usedCodes{"usedCodes"};                           // redeemed coupon codes
    RecordSet seeded{"seeded"};                                 // "uid/kind": sample orders made for an account
    // A mark of those sets (a code redeemed, an account's sample made) is set:
    // kept so, or kept as a record that cannot be read, which only a mark set
    // was ever written as. So what it marks is never done twice.
    bool marked(const RecordSet& marks, const std::string& mark) const {
        return marks.count(mark) > 0 || unreadable(marks.kind(), mark);
    }
    // Sets it: true when this did, false when it was marked already.
    bool mark(RecordSet& marks, const std::string& mark) {
        if (marked(marks, mark)) return false;
        marks.insert(mark);
        return true;
    }
    RecordMap<int64_t> counters{"counters", &number};           // id sequences by name
    RecordMap<WorldUpload> uploads{"uploads", &uploadValue};    // stored name -> who sent it

    // The guides' offerings as each guide last set them on the management
    // pages, starting from the sample's: what travellers see and book.
    RecordMap<plat::Value> offers{"offers", &same};  // guide uid -> [BookableServiceRecord], "PRICE" "" until priced
    RecordList lines{"lines", "id", true, "userID"};  // [FeaturedLineRecord] of every guide, in featured order
    // What only the line editor reads, by line id: "showIMG", "notice",
    // "contain", "tigs" and "scenics" as the editor last saved them.
    RecordMap<plat::Value> lineEdits{"lineEdits", &same};
    // guide uid -> the editor's tag and spot pools
    RecordMap<plat::Value> lineTags{"lineTags", &same}, lineSpots{"lineSpots", &same};

    // The guides' own data, by uid: "profile" what travellers see of the
    // guide (introduction, policy, pictures, tags), "sent" what the guide
    // data page sent for review, which becomes the profile when approved.
    // Each is {"present_content", "back_order", "back_name", "icon",
    // "present_photo", "fis_phote", "album": [address], "tags": [{"ID", "content"}]}.
    RecordMap<plat::Value> guideProfiles{"guideProfiles", &same}, guideSubmissions{"guideSubmissions", &same};
    RecordMap<plat::Value> customPolicies{"customPolicies", &same};  // guide uid -> [policy] the guide wrote

    // What people typed, each under an id of its own and owned by the account
    // that typed it: the persons of the insurance page ({"id", "owner",
    // "INSURANCE_NAME", "INSURANCE_CARD"}; an order keeps a copy of those it
    // was booked with), and the guides' own tags ({"ID", "content", "owner"}).
    RecordMap<plat::Value> insuredPersons{"insuredPersons", &same, {&ownerOf}};
    RecordMap<plat::Value> guideTags{"guideTags", &same, {&ownerOf}};
    // What the first guide screens and the chat keep of a person's, each
    // under an id of its own (newOwnedId) with its "owner", so ownedBy gives
    // them in the order they were made: a guide's free-travel lines
    // ({"line_id", "line_title", "line_content", "day", "line_detail",
    // "setprice", "owner"}), wonderful moments ({"id", "img", "owner"}: "img"
    // the address of the guide's upload, or of a picture this server makes
    // for the sample's), the messages "/hx/upTravel" took for a guide's
    // guests ({"id", "owner", "m_uid", "msg"}), and the guides an account
    // talked with ({"id", "owner", "guide"}, the latest talk the newest).
    RecordMap<plat::Value> freeTravelLines{"freeTravelLines", &same, {&ownerOf}};
    RecordMap<plat::Value> moments{"moments", &same, {&ownerOf}};
    RecordMap<plat::Value> guestMessages{"guestMessages", &same, {&ownerOf}};
    RecordMap<plat::Value> talkedWith{"talkedWith", &same, {&ownerOf}};
    // What a traveller tells on the first booking screens, of the same kind:
    // the guides an account likes ({"id", "owner", "guide"}, one record a
    // guide), and the travel demands it sent ({"id", "owner", "area_id",
    // "starTime", "endTime", "perNo", "childNo", "remark"}).
    RecordMap<plat::Value> guideLikes{"guideLikes", &same, {&ownerOf}};
    RecordMap<plat::Value> travelDemands{"travelDemands", &same, {&ownerOf}};
    // The points mall's reviews, one an order, under mallReviewKey: {"owner",
    // "order_id", "evaluation_score", "evaluation_msg", "evaluation_img_url"
    // (the addresses of the owner's uploads), "made"}. An account has as many
    // as it has mall orders.
    RecordMap<plat::Value> mallReviews{"mallReviews", &same, {&ownerOf}};
    static std::string mallReviewKey(const std::string& uid, const std::string& orderId) { return uid + "/" + orderId; }
    // Those of one account, in the order they were made.
    std::vector<const plat::Value*> ownedBy(const RecordMap<plat::Value>& kept, const std::string& uid) const;
    // A new id of a record of those kinds: counted up from `block` through
    // its own sequence, never one held, kept or not readable.
    std::string newOwnedId(const RecordMap<plat::Value>& kept, const std::string& counter, int block);
    // A new record of those kinds for `owner` (under a new id, its "id" and
    // "owner" set), the owner's oldest making way so that it keeps its newest
    // `most`. Returns the new record's id.
    std::string addOwnedNewest(RecordMap<plat::Value>& kept, const std::string& counter, const std::string& owner,
                               plat::Value record, size_t most);

    // Every guide, the one list each path looks guides up in: the sample's
    // and each account whose application was approved, with the name, city
    // and messaging account of that account. Only the latter are kept.
    RecordList guides{"guides", "uid", false};
    const plat::Value* guide(const std::string& uid) const;
    // One of the sample's own guides (who start with the sample's pictures,
    // busy days and services); an account approved at run time is not.
    bool isSampleGuide(const std::string& uid) const;
    // The account becomes a guide in the city its application chose: its
    // record joins the guides, and the services the server defines (types
    // 41 to 44, 51, 52) are made for it without a price.
    void makeGuide(WorldAccount& account);
    // After the account's name, avatar or approved data changed: its guide
    // record and its lines show them.
    void refreshGuide(const std::string& uid);
    // The city of that area id, null when the sample has none.
    const plat::Value* city(const std::string& areaId) const;
    // The recommended spots of a city, as the line editor's spot pool.
    plat::Value citySpots(const std::string& areaId) const;

    // The address a picture a path was handed is shown from: a stored upload
    // name becomes its address under "/pic/upload/", an address stays.
    std::string pictureAddress(const std::string& nameOrAddress) const;
    // The stored name of an upload named by its name or by its address on
    // this server; nothing for anything else.
    std::optional<std::string> uploadName(const std::string& nameOrAddress) const;
    // The stored name of an upload of that account's, named by its name or its
    // address here, whose file is kept; nothing for anything else (a name
    // never stored, another account's upload).
    std::optional<std::string> ownUpload(const std::string& nameOrAddress, const std::string& uid) const;
    // The address a path keeps for a picture an account handed it: one of
    // the account's own uploads (ownUpload), or a picture this server makes
    // ("/pic/…" outside the uploads, as the sample's records hold them);
    // empty for empty; nothing for anything else (an address longer than
    // any of these among it), another host's address above all: every
    // traveller's program would fetch it.
    std::optional<std::string> keptPicture(const std::string& nameOrAddress, const std::string& uid) const;
    static constexpr size_t kMaxPictureAddress = 512;

    // What travellers see of a guide now, starting from the sample's record.
    plat::Value guideProfile(const std::string& uid) const;
    // The guide data under review, else the profile.
    plat::Value guideDataOf(const std::string& uid) const;
    // Makes what the guide sent for review the profile; false when nothing waits.
    bool approveGuideData(const std::string& uid);

    // A cancellation policy: {"id", "name", "tiers": [[days, per cent] × 3]}.
    // A tier gives its per cent back when the trip is more than its days
    // away; within the last tier's days nothing can be cancelled. The three
    // standard ones ("1", "2", "3") and the guides' own; null when unknown.
    plat::Value policy(const std::string& guideUid, const std::string& id) const;
    // The policy a guide's new bookings fall under.
    plat::Value currentPolicy(const std::string& guideUid) const;
    // The rule lines of a policy, as the policy page and the refund quote show them.
    static plat::Value policyLines(const plat::Value& policy);
    // The refund quote of an order as of `today` under the policy it was
    // booked under, from its one reading (KeptOrder.cpp); null when it
    // cannot be made.
    plat::Value refundQuoteAsOf(const WorldOrder& o, const KeptOrder& kept, const DayKey& today) const;
    // A sample order made refunded keeps what it was refunded by, as a refund
    // made on the screens does: its quote as of its making, when the sample
    // made it refunded. False when none can be made (a policy that refunds
    // nothing then), and it keeps none.
    bool keepSampleRefund(WorldOrder& o) const;
    // The start's repair of the refunded sample orders an earlier version
    // kept with no quote: each is given its quote once, and named.
    void quoteSampleRefunds();

    // The guide's services a traveller can book: those with a price.
    plat::Value bookableOffers(const std::string& guideUid) const;
    // The featured line of that id (compared as a number, as the paths send
    // it); null when none.
    const plat::Value* line(const std::string& id) const;
    plat::Value* mutableLine(const std::string& id);
    // A guide record as travellers see it now: the approved profile's
    // introduction, policy and pictures, "price" the one-traveller price of
    // the guide's walking service, "service" the switches the guide's own
    // account set, where the guide has them.
    plat::Value guideRecord(const plat::Value& guide) const;

    // The WeChat open API's access tokens handed out, each under the hash of
    // its text (the token itself, a secret, is kept nowhere):
    // {"openid", "until", "made"}, "until" the end of its "expires_in" on the
    // program's clock, "made" the order of making. Found by their WeChat user
    // and by their making.
    RecordMap<plat::Value> weChatTokens{"weChatTokens", &same, {&openidOf, &tokenMadeOf}};
    // A new token for that WeChat user, lasting `lifetime` seconds from now.
    // A user keeps its newest kMaxWeChatTokensPerUser, its own oldest making
    // way. A code names its user, so one caller's codes can name any number:
    // all users together keep at most kMaxWeChatTokens, and when that many
    // are kept, the oldest of all makes way, so no caller can fill the store
    // against others: a new user always signs in. Each new one removes a few
    // that expired on its way round the store; a start removes them all.
    void addWeChatToken(const std::string& token, const std::string& openid, double lifetime);
    static constexpr size_t kMaxWeChatTokensPerUser = 5;
    static constexpr size_t kMaxWeChatTokens = 2000;
    // The WeChat user of a token that has not expired; empty for any other.
    std::string weChatUserOf(const std::string& token) const;
    static std::string weChatTokenKey(const std::string& token);

    // What the world tells an account through the notice account, kept
    // with the change it tells of and relayed once the call is kept
    // (NoticeOutbox.h): {"id" (its key), "owner" (uid), "message" (its own
    // message id), "text", "ext"} under a key counted up, in the order made.
    // A path calls notice() once its change is made, and only when it changed
    // something, having asked NoticeOutbox::pastBound first.
    RecordMap<plat::Value> noticeOutbox{"noticeOutbox", &same, {&ownerOf}};
    void notice(const std::string& uid, std::string text, plat::Value ext = {});
    std::vector<std::string> noticesMade;  // the keys of this call's, for the server to hand on

    // ---- the messaging relay's (MessagingRelay.cpp) ----
    // What the relay holds, each thing its own record, so a change costs the
    // same however much it holds. Keys that count are relayKey(n).
    RecordMap<plat::Value> relaySessions{"relaySessions", &same};  // hash of a token -> {"account", "device"} or {"kicked": n}
    RecordMap<plat::Value> relayEvents{"relayEvents", &same};      // "account/" + relayKey(seq) -> an event not yet passed
    RecordMap<int64_t> relaySeqs{"relaySeqs", &number};            // account -> the last sequence number it was given
    RecordMap<plat::Value> relayFiles{"relayFiles", &same};        // file id -> {"owner", "readers", "size", "at"}
    RecordMap<plat::Value> relaySent{"relaySent", &same};          // message id -> {"from", "to", "read", "n"}
    // relayKey(n) -> a message relayed, {"id", "from", "to", "timestamp", "bodies", "ext"};
    // how much of it is kept: RelayHistory.h
    RecordMap<plat::Value> relayHistory{"relayHistory", &same, {&relayFromOf, &relayToOf}};
    // The messages the account sent or received, oldest first.
    std::vector<plat::Value> relayHistoryOf(const std::string& account) const;
    // A number as a key that sorts as the number does.
    static std::string relayKey(int64_t n);
    bool keepsRelay() const;  // whether it holds any of the relay's records
    // The keys of the kept records of that kind that cannot be read: left as
    // they are and never written over (a change naming one is refused).
    std::vector<std::string> unreadableKeys(const char* kind) const;
    bool keptUnreadable(const char* kind, const std::string& key) const { return unreadable(kind, key); }
    // ---- end of the messaging relay's ----

    // A new session under this id, signed in to uid, or with none for a
    // caller who is not signed in (an SMS code under way). There is no room
    // of all to fill: an account keeps its own newest kMaxSessionsPerAccount
    // (its own oldest making way), so sessions cost what accounts cost, and
    // no number of accounts and log-ins keeps another person from signing in
    // or signs them out. A session ends unused, on the program's clock (a
    // test's clock in tests): signed in, kSessionLifetime after its last use;
    // not signed in, kCodeLifetime after its code was sent. Each new session
    // removes a few that ended on its way round the store (so those no one
    // comes back for do not pile up); a start removes them all.
    WorldSession* addSession(const std::string& id, const std::string& uid = {});
    static constexpr size_t kMaxSessionsPerAccount = 20;
    static constexpr double kSessionLifetime = 30 * 86400.0;
    static constexpr double kCodeLifetime = 10 * 60.0;
    // The session of that id while it lasts, noted for a change; null when
    // there is none or it ended.
    WorldSession* liveSession(const std::string& id);
    static bool ended(const WorldSession& s, double now);
    // Its SMS code was sent less than kCodeLifetime ago.
    static bool codeWaiting(const WorldSession& s, double now);
    // Codes wait for one phone in as many sessions as kMaxCodesPerPhone, and
    // none ends another's: one more may wait when fewer do in sessions other
    // than `own` (the caller's, whose code a new one replaces).
    static constexpr size_t kMaxCodesPerPhone = 5;
    bool roomForCode(const std::string& phone, const WorldSession* own) const;
    // A session was used now: noted when its last use is an hour old or more.
    static constexpr double kSessionUseStep = 3600;
    void noteUse(const std::string& id);

    // Found through an index, however many accounts there are. The mutable
    // forms note the account for a change.
    WorldAccount* accountByUid(const std::string& uid);
    WorldAccount* accountByPhone(const std::string& phone);
    // An account is kept under that number whose record cannot be read and
    // could not be rebuilt (its password is not known): it cannot be signed
    // into, and the number is never given to another account.
    bool numberHeldUnread(const std::string& phone) const { return heldUnread_.count(phone) > 0; }
    static constexpr const char* kAccountUnread = "该账户暂时无法读取，请联系客服";
    const WorldAccount* accountByUid(const std::string& uid) const;
    const WorldAccount* accountByPhone(const std::string& phone) const;
    const WorldAccount* accountByMessagingId(const std::string& hxId) const;
    // The orders an account bought, and those a guide serves, in id order.
    std::vector<const std::pair<const std::string, WorldOrder>*> ordersBoughtBy(const std::string& uid) const {
        return orders.where(0, uid);
    }
    std::vector<const std::pair<const std::string, WorldOrder>*> ordersServedBy(const std::string& uid) const {
        return orders.where(1, uid);
    }
    // The next number of a named sequence, from 1. Past kMaxSequence (a kept
    // world can hold any number) it starts again from 1: the sequences whose
    // numbers name records skip those held (newUid, newOrderId).
    int64_t next(const std::string& counter);
    static constexpr int64_t kMaxSequence = (int64_t(1) << 53) - 1;  // exact in every JSON reader
    // A new account number: one no account holds.
    std::string newUid();
    // The next number of a sequence whose numbers phones keep things under
    // (accounts: "yt" + the number is the messaging id; orders and the days
    // made from them): above every number any earlier run gave, whatever
    // copy of the store this run started from (one put back, one whose log a
    // crash cut). So it is read off the machine's clock, kNumbersPerSecond a
    // second, above the kept counter and the last this process gave, and is
    // handed out only once the clock has passed it. A kept counter far ahead
    // of the clock (a clock set back) is gone on from.
    int64_t nextClocked(const std::string& counter);
    static constexpr int64_t kNumbersPerSecond = 100000;
    // The clock's number of a moment (read as from 2001 to 2286: fifteen digits).
    static int64_t clockNumber(double seconds);
    // The lowest number clockNumber gives. Below it are the sample's own
    // accounts and those earlier versions numbered each world's from (5002
    // on, in every one of them), and their orders (770001 on).
    static constexpr int64_t kFreshUids = int64_t(1000000000) * kNumbersPerSecond;
    // A new order number. Every order of the world, whatever area makes it,
    // draws its number here, through one sequence that never hands out a
    // number an order holds or an earlier run gave.
    std::string newOrderId();

    // The name an account goes by where others see it: a guide's real name,
    // anyone else's nickname.
    static std::string displayName(const plat::Value& user);
    // A rating as it is shown now: as it was given, under the current name
    // and avatar of the order's traveller.
    plat::Value ratingShown(const WorldOrder& order, const plat::Value& rating) const;
    // What travellers said of a guide, newest first: the sample's own comments
    // and every public rating of the guide's orders.
    plat::Value commentsAbout(const std::string& guideUid) const;
    size_t commentCount(const std::string& guideUid) const;
    // A rating a sample order is made with. The sample traveller's are the
    // sample's own, public as its comments are; one given to any other
    // account to fill its lists is recorded so ("public" false): that account
    // wrote nothing, and nothing is shown in its name but to itself.
    static plat::Value sampleRating(const std::string& buyerUid, plat::Value rating);
    // Written by a person (or the sample's own): one kept with "public" as
    // anything but true is none.
    static bool ratingPublic(const plat::Value& rating);
    // A rating as a person writes it ("/comment/add"): public, recorded so as it is written.
    static plat::Value personsRating(plat::Value rating);
    // Who wrote a rating kept on a sample order: the sample, when it is
    // member for member what the sample wrote for that very order, its words
    // and stars, and what a person's rating never holds: the sample's own
    // pictures of the order, or the date the sample gave it (the start of the
    // day after the trip in the zone of the run that made it, or thirty days
    // after the booking to the millisecond), judged the same in every zone;
    // else a person. Unknown when the order's days, travellers or making
    // time, which tell, cannot be read.
    enum class RatingWriter { Sample, Person, Unknown };
    static RatingWriter writerOf(const WorldOrder& order, const plat::Value& rating);
    // An order's public ratings.
    static size_t publicRatingCount(const WorldOrder& o);
    // The ratings an account gave on its orders, newest first.
    plat::Value ratingsBy(const std::string& uid) const;

    // What the line editor keeps of a featured line beside its record, as the
    // editor last saved it, else as a line never edited opens: "showIMG" (its
    // pictures joined by ","), "notice" (the highlights) and "contain" (the
    // travel notices), each the JSON text of a list of texts, and "scenics"
    // ([{"scenicID", "scenicName", "scenicPics"}]). Null for no such line.
    plat::Value lineContent(const std::string& id) const;
    // The line editor's spot pool of a guide: as the guide changed it, else
    // the recommended spots of the guide's city.
    plat::Value spotPool(const std::string& guideUid) const;

    // ---- the guides' days (GuideDays.cpp) ----
    // The busy-day list of "/personal/disbookdate": the days the ledger holds
    // for the guide's live orders ("type" "0") and the days the guide set ("type" "1").
    plat::Value busyDayList(const std::string& guideUid) const;
    // The days an order holds its guide, each once and in date order: its
    // kept "yyyy-MM-dd" days, else those of its first day ("start_date",
    // "yyyyMMdd") and count ("days", 1 to 60). Nothing when they cannot be
    // read (any kept day that is no day, a first day or count that is none):
    // such an order keeps the ledger rows it has and gets none.
    static std::optional<std::vector<DayKey>> keptDaysOf(const WorldOrder& order);
    // Those days, or none when they cannot be read.
    static std::vector<DayKey> daysOf(const WorldOrder& order);
    // The days the guide set busy (a sample guide who never set them has two a little ahead).
    plat::Value ownBusyDays(const std::string& guideUid) const;
    // Whether any of those days is held now: by the guide's own busy
    // setting, or by a live order of the ledger.
    bool anyDayHeld(const std::string& guideUid, const std::vector<DayKey>& days) const;
    // The ledger checked against the live orders, as at every start: a day a
    // live order holds and the ledger lacks is held again, a row no live
    // order holds goes, each mend named once on stderr. A row whose order
    // only let its days go with time (an hour to pay run out, a refund
    // settled) goes without a word. An order whose state or days cannot be
    // read keeps the rows it has (named by nameUnreadOrders). Returns the mends made.
    size_t checkLedger();
    // Names on stderr the first kUnreadOrdersNamed kept orders with what of
    // them cannot be read (KeptOrder), one a line, and counts the rest in one
    // line with every member they cannot be read in, as a start reads them:
    // a store damaged throughout says so in a few lines. Changes nothing.
    static constexpr size_t kUnreadOrdersNamed = 5;
    void nameUnreadOrders() const;
    // What every booking path answers for a day already held.
    static constexpr const char* kDayHeldMessage = "该日期向导已被预订，请选择其他日期";
    // Records the states the world's day brought orders to since it last
    // looked (a trip ended, a refund settled), found through the orders'
    // index of the day each falls due, so a call where none falls due costs
    // nothing more. Called at the start of every call, under the server's lock.
    void settleReached();

    // Uploaded files by stored name, on disk only: in the folder's "uploads",
    // or without a folder in a private one of this run's, removed with the
    // world. Stored files are read without following a link, and only when
    // they are regular files.
    static bool canKeepUploadNamed(const std::string& name);
    std::optional<std::string> upload(const std::string& name) const;
    bool hasUpload(const std::string& name) const;
    // The path of the stored upload of that name, so its bytes are read
    // outside the server's lock (readStored); empty when none is kept.
    std::string uploadPath(const std::string& name) const;
    static std::optional<std::string> readStored(const std::string& path);
    // A smaller picture made once from a stored upload (a size of
    // kVariantSizes), kept beside it under this name and removed with it; the
    // name is never an upload's nor served as one (it starts with a dot).
    static constexpr const char* kVariantSizes[] = {"300x300", "300x200"};
    static std::string variantName(const std::string& name, const std::string& size) { return "." + size + "." + name; }
    // A new stored name for an upload of that account's: "u<uid>_<noise>.<suffix>",
    // the noise unguessable (uploadNoise, else the system's randomness) and
    // the name never one the world holds.
    std::string newUploadName(const std::string& uid, const std::string& suffix);
    std::function<std::string()> uploadNoise;
    // A path keeps the upload as an identity document: from now on only its
    // owner's sessions are shown it.
    void keepAsDocument(const std::string& name);
    // Whether the stored upload of that name may be shown to the session of
    // that account (empty: no session): anyone's but a document, its owner's.
    bool mayShowUpload(const std::string& name, const std::string& uid) const;

    // An upload in three steps, so its bytes are written outside the
    // server's lock: reserveUploads sets room aside for the account (refused
    // when its uploads, those being written included, would pass `room`
    // bytes, or every account's together `roomInAll`, even once its oldest
    // uploads nothing in the world names, older than kUnnamedUploadAge, are
    // removed); writeUpload writes one file into uploadFolder(), needing no
    // lock; endUploads gives the reserved room back and records the files
    // written (none when the upload failed).
    enum class UploadRoom { Given, AccountFull, AllFull };
    UploadRoom reserveUploads(const std::string& uid, uint64_t bytes, uint64_t room, uint64_t roomInAll);
    // The folder uploads are written to; empty when none can be had.
    std::string uploadFolder();
    static bool writeUpload(const std::string& folder, const std::string& name, const std::string& bytes);
    void endUploads(const std::string& uid, uint64_t reserved,
                    const std::vector<std::pair<std::string, uint64_t>>& written);
    static constexpr double kUnnamedUploadAge = 600;

    // The end of a request: writes the records it changed, in one
    // transaction, and nothing when it changed none. False when they could
    // not be written (a full disk, a store that cannot be opened, a record
    // kept there that cannot be read): every record the request reached is
    // then as it was before the request. A store removed or replaced since it
    // was opened gets the whole world written to a new one first. A world
    // without a folder writes nothing and keeps everything.
    bool save();
    const std::string& folder() const { return folder_; }
    // Transactions written since the start (tests: a request that changes
    // nothing writes nothing).
    uint64_t writes() const { return writes_; }

    // The store's file in the folder, and the file of an earlier run's world.
    static constexpr const char* kStoreFile = "world.sqlite";
    static constexpr const char* kEarlierFile = "world.json";
    // What kEarlierFile is renamed to once taken in ("-1", "-2"… after it when that is held).
    static constexpr const char* kTakenInSuffix = ".taken-in";
    // What a folder keeps, in the shape of an earlier run's "world.json"
    // (which a start with no store takes in); nothing when it keeps no store.
    static std::optional<plat::Value> readKept(const std::string& folder);

    // The whole world in that shape (tests compare it).
    plat::Value toValue() const;

private:
    void load();
    void fromValue(const plat::Value& v);
    std::string file() const { return folder_ + "/" + kEarlierFile; }
    std::string storeFile() const { return folder_ + "/" + kStoreFile; }

    // Each collection in turn, for what every one of them does at a request's end.
    template <class F>
    void eachCollection(F&& f);
    template <class F>
    void eachCollection(F&& f) const;
    RecordChanges changes() const;
    RecordChanges everything() const;
    // One transaction; `whole` (the start, a new store) also marks the store
    // whole and names this run's address, and passes over the records that
    // cannot be read rather than failing on them. `carried` rows go in as they are.
    // `onlyThese`: every other row the store held goes.
    bool write(const RecordChanges& changes, bool whole, const std::vector<std::array<std::string, 3>>& carried = {},
               bool onlyThese = false);
    // Opens the store at its path, durably, and notes which file it is.
    bool openStore();
    // The file at the store's path is still the one open.
    bool storeInPlace() const;
    // The store went from under the running server: the world, whole, to a
    // new one there, or over what was put in its place (an older copy), so
    // it holds what the world holds and nothing else.
    bool rewriteStore();
    // Damage met writing the store: it is set aside, and the world, whole, with
    // the records that cannot be read carried as they are, goes to a fresh one.
    bool replaceDamagedStore();
    // At the end of a run, the store read afresh: damaged under the run, it is replaced so.
    void checkStoreAtEnd();
    // The earlier run's world, now kept in the store, renamed so no start takes it in again.
    void setEarlierWorldAside();
    void settle();
    void settleAll();
    // Sequences a kept world lost (or never had) start past the numbers its records hold.
    void repairCounters();

    static plat::Value accountValue(const WorldAccount& a);
    static plat::Value sessionValue(const WorldSession& s);
    static plat::Value orderValue(const WorldOrder& o);
    static plat::Value uploadValue(const WorldUpload& u);
    static plat::Value same(const plat::Value& v) { return v; }
    static plat::Value number(const int64_t& n) { return plat::Value(static_cast<long long>(n)); }
    static std::string uidOf(const WorldAccount& a) { return a.user["uid"].stringValue(); }
    static std::string ownerOf(const plat::Value& v) { return v["owner"].stringValue(); }
    static std::string phoneOf(const WorldAccount& a) { return a.phone; }
    static std::string messagingIdOf(const WorldAccount& a) { return a.user["hx_id"].stringValue(); }
    static std::string sessionUidOf(const WorldSession& s) { return s.uid; }
    static std::string codePhoneOf(const WorldSession& s) { return s.purpose.empty() ? std::string() : s.phone; }
    // Looks at n sessions, going on round them from where the last look
    // stopped, and removes those that ended.
    void endSessions(size_t n);
    std::string sessionsSweptTo_;  // the last session looked at
    static std::string openidOf(const plat::Value& t) { return t["openid"].stringValue(); }
    static std::string tokenMadeOf(const plat::Value& t) { return relayKey(t["made"].intValue()); }
    // Looks at n tokens, going on round them, and removes those that expired.
    void endWeChatTokens(size_t n);
    std::string tokensSweptTo_;  // the last token looked at
    static std::string buyerOf(const WorldOrder& o) { return o.buyer; }
    static std::string guideOf(const WorldOrder& o) { return o.guideUid; }
    // Only the orders rated in public, so a guide's rating count costs its ratings, not its orders.
    static std::string ratedGuideOf(const WorldOrder& o) { return publicRatingCount(o) ? o.guideUid : std::string(); }
    static std::string raterOf(const WorldOrder& o) { return o.comments.count() ? o.buyer : std::string(); }
    // The day after which a paid order's state moves on with the world's day
    // (its refund's day, else its last day); empty once recorded or for none.
    static std::string dueDayOf(const WorldOrder& o);
    static constexpr size_t kDueIndex = 4;
    // When an unpaid order's hour to pay runs out, as a key that sorts as the
    // time does; empty once recorded lapsed or for one that is no longer unpaid.
    static std::string lapseOf(const WorldOrder& o);
    static std::string lapseKey(int64_t seconds);
    static constexpr size_t kLapseIndex = 5;
    static plat::Value ledgerValue(const LedgerRow& r) { return r.value(); }
    static std::string heldGuideOf(const LedgerRow& e) { return e.guide; }
    // The ledger record names a live hold of its order now.
    bool holdLive(const LedgerRow& entry, double now) const;
    // The ledger rows that order would have now, by key (the days another
    // live order holds among them).
    std::map<std::string, LedgerRow> holdsOf(const std::string& orderId, const WorldOrder& o, double now) const;
    // The ledger brought up to that order's days as it is now: held while it
    // holds them (a day another live order holds stays that order's), released otherwise.
    void holdDaysOf(const std::string& orderId);
    // Each order a request reached, its holds brought up to date (save).
    void holdNotedOrders();
    static std::string relayFromOf(const plat::Value& m) { return m["from"].stringValue(); }
    static std::string relayToOf(const plat::Value& m) { return m["to"].stringValue(); }

    plat::Value sampleGuides_ = plat::Value::array();  // the sample's guide records, as they start
    plat::Value sampleComments_ = plat::Value::object();  // the sample's own comments by guide uid, newest first
    plat::Value cities_ = plat::Value::array(), spots_ = plat::Value::object();
    // Accounts approved before guides were kept, and picture names kept before
    // they were answered as addresses, brought up to date after a load.
    void repairLoaded();
    // The ratings on accounts' sample orders as earlier versions kept them:
    // unmarked, a person's hidden for the sample's words it holds, or one the
    // sample gave shown for a date read in another zone. Each is marked by
    // who wrote it (writerOf): public when a person did, never when the
    // sample did; a mark stands where the order cannot be read to tell.
    // Done once for a store, which then keeps a note of it, and of this
    // round of it (givenRatingsRecorded_): a store noted by an earlier round
    // is judged again.
    void recordGivenRatings();
    bool givenRatingsRecorded_ = false;
    std::string folder_, host_;
    int dayShift_ = 0;
    std::unique_ptr<plat::Database> db_;  // open while the store can be written
    bool loadFailed_ = false;  // a store that cannot be read is never written over, nor anything kept this run
    uint64_t storeDevice_ = 0, storeInode_ = 0;  // the file open, as it was at its opening
    std::string lastCause_;  // why the last write failed
    bool partial_ = false;   // a new store that does not hold the whole world yet
    // Kept records that cannot be read, by kind and key: left as they are.
    std::set<std::pair<std::string, std::string>> unreadable_;
    bool unreadable(const char* kind, const std::string& key) const { return unreadable_.count({kind, key}) > 0; }
    // Numbers whose account cannot be read, each with what the store still
    // told of it ({"uid", "phoneType"}): kept in its number index at every whole write.
    std::map<std::string, plat::Value> heldUnread_;
    // Each account whose record cannot be read, rebuilt from its number
    // index (number, password, number's country) and what of its text still
    // reads, its record as it was set aside byte for byte (`aside`); one that
    // cannot be rebuilt keeps its number (heldUnread_).
    void rebuildUnreadAccounts(const UnreadAccounts& found, std::vector<std::array<std::string, 3>>& aside);
    uint64_t writes_ = 0;
    std::vector<std::string> unlinkOnSave_;  // files that go once the change that dropped them is written
    std::string keptUploads() const;  // empty: none kept yet, and no store to keep them in
    std::string uploadFolder_;        // the private folder of a run without a store
    std::map<std::string, uint64_t> reserved_;  // uid -> bytes of its uploads being written
    // What the room check reads, as the records last settled, so it looks at
    // no upload but those that make way: the bytes kept by each sender and
    // in all; every text in a record (the uploads' own aside) that may name an
    // upload (from each "u<digits>_" on, at most 100 plain characters, the
    // longest a stored name is), with how often it occurs and which each
    // record holds; and the uploads none of them names, by age, in all and by sender.
    std::unordered_map<std::string, uint64_t> keptBy_;
    uint64_t keptInAll_ = 0;
    std::map<std::string, uint64_t> nameRefs_;
    std::unordered_map<std::string, std::vector<std::string>> namesInRecord_;  // kind '\n' key -> its texts
    std::set<std::pair<double, std::string>> unnamedByAge_;
    std::unordered_map<std::string, std::set<std::pair<double, std::string>>> unnamedOf_;  // by sender
    // Some record names the upload: a text of theirs starts with its name.
    // One named otherwise than "u<digits>_…" cannot be found in them, so it is
    // taken as named and never made way for.
    bool named(const std::string& name) const;
    // The records' changes (before they settle) brought into the books, and
    // the books made from the whole world (at the start).
    void bookChanges(const RecordChanges& list);
    void bookAll();
    void bookUpload(const std::string& name, const WorldUpload* was, const WorldUpload* now);
    void bookNaming(const std::string& name, const WorldUpload& u, bool isNamed);
    // Uploads kept before their senders were recorded: the sender their name tells.
    void recordKeptUploads();
};

// The first-generation screens' sample orders (modules/EarlierWorldSample.cpp).
// A traveller's are made once, at their first need: whole orders (city, days,
// services and an amount that agree) with the sample's guides, in each state
// those screens list; a sample guide's own account gets none.
void seedEarlierOrders(SampleWorld& world, const std::string& buyerUid);
// Those an earlier run made without city, days or services: the unpaid ones
// go (made afresh at the next need), a paid one is made whole from its
// members read strictly. One whose state, days, travellers, making time or
// remark cannot be read, or is out of the sample's range, is left as kept;
// each that goes or is left is named on stderr with its id.
void repairEarlierOrders(SampleWorld& world);

}  // namespace sample

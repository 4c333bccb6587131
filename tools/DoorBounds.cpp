#include "DoorBounds.h"

#include "SampleModule.h"

namespace sample {

namespace {

// The service, line and policy lists are web pages that scroll without a
// count: fifty of each is more than any of their screens is used with.
constexpr size_t kOwnServices = 50;
constexpr size_t kOwnFeaturedLines = 50;
// The policy page lists them all beside the three standard ones.
constexpr size_t kOwnPolicies = 20;
// The spot picker offers every spot of the pool at once, and the door takes
// as many chosen (kLineSpots below).
constexpr size_t kOwnSpots = 50;
// Seven tags are chosen at most; fifty a guide adds is room to choose from.
constexpr size_t kOwnTags = 50;
constexpr size_t kOwnFreeTravelLines = 50;
// The moments screen's twelve places.
constexpr size_t kOwnMoments = 12;
// Notices wait only while their reader's queue is full (its share of it
// taken by 500 of them, or others' events filling it), each told of a
// change its owner made: a hundred more is a reader long away. None is
// dropped, so the change that would tell one more is refused until they go.
constexpr size_t kWaitingNotices = 100;

std::string_view withoutTrailingSlash(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

// The entries of a comma-separated text, counted no further than one past `most`.
size_t entriesUpTo(std::string_view text, size_t most) {
    if (text.empty()) return 0;
    size_t n = 1;
    for (size_t at = text.find(','); at != std::string_view::npos && n <= most; at = text.find(',', at + 1)) ++n;
    return n;
}

// A guide's tags, in both pickers: seven at most.
constexpr size_t kTags = 7;
// The album's picker: twelve pictures.
constexpr size_t kAlbum = 12;
// A service's pictures, kept and new together: three.
constexpr size_t kServicePictures = 3;
// A featured line's pictures: five new beside those kept, which the line
// keeps no more than twelve of.
constexpr size_t kLinePictures = 12;
// A line's highlights and its travel notices: seven each.
constexpr size_t kLineTexts = 7;
// The spot picker and the booking form offer all of the guide's spots and
// services: as many as a guide keeps.
constexpr size_t kLineSpots = kOwnSpots;
constexpr size_t kBookedServices = kOwnServices;
// A flight for each of an order's few pick-up and drop-off services.
constexpr size_t kFlights = 10;
// The insurance page takes a person for each traveller: as many as the guide
// booking form offers (kMaxInsuredPerBooking), as many as a line's price list
// names on either generation's featured lines (kMaxInsuredPerLine).
// The guide's schedule moves month by month without end: two years of days.
constexpr size_t kBusyDays = 731;
// An itinerary has a day for each of its order's days, sixty at most.
constexpr size_t kItineraryDays = 60;
// The rating form's three photo slots.
constexpr size_t kRatingPictures = 3;
// The first application's three places for each kind of photo.
constexpr size_t kApplicationPlaces = 3;
// The first screens' free-travel line: ten days.
constexpr size_t kFreeLineDays = 10;
// The first screens' moments: twelve pictures.
constexpr size_t kMoments = kOwnMoments;
// The most pictures a screen uploads at once: the first application's seven slots.
constexpr size_t kUploadedAtOnce = 7;

using K = ListKind;

const std::vector<ListBound> kListBounds = {
    {"/Guide15/Guide15UpdateSave", "tig_ids", K::CommaText, kTags, "标签最多只能选择7条"},
    {"/Guide15/Guide15UpdateSave", "imgUrl", K::CommaText, kAlbum, "相册最多只能有12张照片"},
    {"/backorder/add", "backorder", K::JsonArray, 3, "退订政策最多只能有3档"},
    {"/personal/setbookdate", "dates", K::CommaText, kBusyDays, "最多只能设置两年内的日期"},
    {"/service15/addService", "serviceImg", K::CommaText, kServicePictures, "最多只能选择3张"},
    {"/service15/updateService", "serviceImg", K::CommaText, kServicePictures, "最多只能选择3张"},
    {"/choiceManage/addGame", "game_tigs", K::JsonArray, kTags, "标签最多只能选择7条"},
    {"/choiceManage/addGame", "game_scenics", K::JsonArray, kLineSpots, "景点最多只能选择50个"},
    {"/choiceManage/addGame", "notice", K::JsonArray, kLineTexts, "线路亮点最多只能添加7条"},
    {"/choiceManage/addGame", "contain_pro", K::JsonArray, kLineTexts, "旅行需知最多只能添加7条"},
    {"/choiceManage/addGame", "game_img", K::CommaText, kLinePictures, "线路照片最多只能有12张"},
    {"/choiceManage/updateGame", "game_tigs", K::JsonArray, kTags, "标签最多只能选择7条"},
    {"/choiceManage/updateGame", "game_scenics", K::JsonArray, kLineSpots, "景点最多只能选择50个"},
    {"/choiceManage/updateGame", "notice", K::JsonArray, kLineTexts, "线路亮点最多只能添加7条"},
    {"/choiceManage/updateGame", "contain_pro", K::JsonArray, kLineTexts, "旅行需知最多只能添加7条"},
    {"/choiceManage/updateGame", "game_img", K::CommaText, kLinePictures, "线路照片最多只能有12张"},
    {"/order15/add", "service_ids", K::JsonArray, kBookedServices, "所选服务过多"},
    {"/order15/add", "dates", K::JsonArray, kBookingCalendarDays, "出行日期过多"},
    {"/order15/add", "fligt", K::JsonArray, kFlights, "航班信息过多"},
    {"/order15/add", "insurance_ids", K::JsonArray, kMaxInsuredPerBooking, "被投保人过多"},
    {"/choice/addOrder", "service_ids", K::JsonArray, kBookedServices, "所选服务过多"},
    {"/choice/addOrder", "fligt", K::JsonArray, kFlights, "航班信息过多"},
    {"/choice/addOrder", "insurance_ids", K::JsonArray, kMaxInsuredPerLine, "被投保人过多"},
    {"/orderInsurance/save", "ls", K::JsonArray, kMaxInsuredPerLine, "被投保人过多"},
    {"/order15/setFligt", "fligt", K::JsonArray, kFlights, "航班信息过多"},
    {"/comment/add", "com_imgs", K::CommaText, kRatingPictures, "最多只能选择3张照片"},
    {"/integral/insertEvaluation", "evaluation_img_url", K::CommaText, kRatingPictures, "最多只能选择3张照片"},
    {"/travel/addItinerary", "respBody", K::JsonArray, kItineraryDays, "行程天数过多"},
    {"/travel/updateItineraryByGuide", "respBody", K::JsonArray, kItineraryDays, "行程天数过多"},
    {"/travel/updateItineraryByTourist", "respBody", K::JsonArray, kItineraryDays, "行程天数过多"},
    // The first generation's screens.
    {"/order/add", "tp_run_date", K::CommaText, kBookingCalendarDays, "出行日期过多"},
    {"/order/add", "tp_car_date", K::CommaText, kBookingCalendarDays, "出行日期过多"},
    {"/order/add", "serve_pp_date", K::CommaText, kBookingCalendarDays, "出行日期过多"},
    {"/seline/add", "insurance_ids", K::JsonArray, kMaxInsuredPerLine, "保险信息必须与人数一样多"},
    {"/member2guide/save/wapuser", "type1imgs", K::CommaText, kApplicationPlaces, "照片最多只能有3张"},
    {"/member2guide/save/wapuser", "type2imgs", K::CommaText, kApplicationPlaces, "照片最多只能有3张"},
    {"/arealine/add", "line_detail", K::JsonArray, kFreeLineDays, "自由行线路最多10天"},
    {"/arealine/update", "line_detail", K::JsonArray, kFreeLineDays, "自由行线路最多10天"},
    {"/userphoto/set/type1", "delids", K::CommaText, kMoments, "精彩瞬间不能超过12张，请删除一些在上传"},
    {"/userphoto/set/type1", "", K::Files, kMoments, "精彩瞬间不能超过12张，请删除一些在上传"},
    {"/fs/upload", "", K::Files, kUploadedAtOnce, "一次最多只能上传7张图片"},
};

// A points-mall review: its form's 500 characters.
const std::vector<TextAsReadBound> kTextAsReadBounds = {
    {"/integral/insertEvaluation", "evaluation_msg", 500, "评价内容"},
};

}  // namespace

const std::array<OwnerBound, size_t(Owned::Count)> kOwnerBounds = {{
    {Owned::Services, kOwnServices, "服务最多只能添加50个"},
    {Owned::FeaturedLines, kOwnFeaturedLines, "精选线路最多只能添加50条"},
    {Owned::CustomPolicies, kOwnPolicies, "自定义退订政策最多只能添加20个"},
    {Owned::LineSpots, kOwnSpots, "景点最多只能添加50个"},
    {Owned::OwnTags, kOwnTags, "自定义标签最多只能添加50个"},
    {Owned::LineTags, kOwnTags, "自定义标签最多只能添加50个"},
    {Owned::FreeTravelLines, kOwnFreeTravelLines, "自由行线路最多只能添加50条"},
    {Owned::Moments, kOwnMoments, "精彩瞬间不能超过12张，请删除一些在上传"},
    {Owned::WaitingNotices, kWaitingNotices, "你有100条通知尚未送达，请稍后再试"},
}};

const OwnerBound& ownerBound(Owned kind) {
    for (const auto& b : kOwnerBounds)
        if (b.kind == kind) return b;
    return kOwnerBounds.front();  // every kind has its entry (the door's test walks them)
}

std::optional<std::string> pastOwnerBound(Owned kind, size_t held, size_t adding) {
    const OwnerBound& b = ownerBound(kind);
    if (held <= b.most && adding <= b.most - held) return std::nullopt;
    return b.msg;
}

size_t maxBodyOf(std::string_view path) {
    path = withoutTrailingSlash(path);
    for (const char* upload : kUploadPaths)
        if (path == upload) return kMaxUploadBody;
    return kMaxFormBody;
}

const std::vector<ListBound>& listBounds() { return kListBounds; }

bool holdsControlCharacter(std::string_view utf8) {
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if ((c < 0x20 && c != '\n' && c != '\r') || c == 0x7F) return true;
        // U+0080 to U+009F are written C2 80 to C2 9F.
        if (c == 0xC2 && i + 1 < utf8.size()) {
            const auto next = static_cast<unsigned char>(utf8[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

std::optional<std::string> pastListBound(std::string_view path, const plat::Value& args,
                                         const std::map<std::string, std::string>& form, size_t files) {
    path = withoutTrailingSlash(path);
    for (const auto& b : kListBounds) {
        if (path != b.path) continue;
        bool past = false;
        switch (b.kind) {
        case ListKind::JsonArray: past = args[b.field].count() > b.most && args[b.field].isArray(); break;
        case ListKind::CommaText: {
            const plat::Value& sent = args[b.field];
            if (sent.isString()) past = entriesUpTo(sent.stringValue(), b.most) > b.most;
            if (auto it = form.find(b.field); it != form.end()) past = past || entriesUpTo(it->second, b.most) > b.most;
            break;
        }
        case ListKind::Files: past = files > b.most; break;
        }
        if (past) return b.msg;
    }
    return std::nullopt;
}

const std::vector<TextAsReadBound>& textAsReadBounds() { return kTextAsReadBounds; }

std::optional<std::string> pastTextAsReadBound(std::string_view path, const plat::Value& args) {
    path = withoutTrailingSlash(path);
    for (const auto& b : kTextAsReadBounds)
        if (path == b.path)
            if (auto past = overLongAsRead(args[b.field].stringValue(), {b.field, b.most, b.name})) return past;
    return std::nullopt;
}

}  // namespace sample

/*
 * Builds the sample world's starting data from constant tables of cities, guides, themes and
 * comments. makeSampleData walks those tables and joins them by area id and guide uid into one
 * SampleData of JSON-like values, with absolute picture links made from the host it is given.
 * Nothing is random, so the same host gives the same data each time. sampleWeather answers from
 * the finished cities, and the new-account helpers give the blank records that the sample
 * traveller also starts from.
 */
#include "SampleData.h"

#include <cctype>
#include <cstdio>
#include <cstdint>
#include <cstdlib>

namespace sample {

using plat::Value;

namespace {

// Two decimals, as text: 600 becomes "600.00". Prices are carried as strings in the records, so
// amounts pass through here before they are stored.
std::string money(double amount) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", amount);
    return buf;
}

// {"price": [...]} as JSON text: entry k-1 is the whole price for k travellers.
std::string priceText(double onePerson, int travellers, double perExtra) {
    // The list is turned into text at the end, so the price field holds a string with JSON inside
    // it, not a nested object. priceText(600, 6, 100) lists "600.00", "700.00" and so on up to
    // "1100.00".
    Value list = Value::array();
    for (int k = 0; k < travellers; ++k) list.push(money(onePerson + perExtra * k));
    return Value::object({{"price", list}}).toJson();
}

// The fourteen switches of GuideServicesRecord, "1" where flags has a '1'.
Value servicesRecord(const char* flags) {
    // The order of the keys is the order of the flag characters, so moving one changes what every
    // flags string in the guide table means.
    static const char* keys[] = {"tp_run", "tp_car", "pp_run", "pp_car", "perroom", "hotelroom", "localroom",
                                 "arder", "perarea", "perfood", "localarea", "money", "wash", "proshop"};
    Value out = Value::object();
    // flags must have at least fourteen characters, since the loop reads that many without looking
    // for the end. "11110000100000" switches on tp_run, tp_car, pp_run, pp_car and perarea.
    for (size_t i = 0; i < 14; ++i) out.set(keys[i], flags[i] == '1' ? "1" : "0");
    return out;
}

// Rows are filled by position, so a new field has to go into each row at the same place. Numbers
// such as the heat and the time zone are text because they are copied into the records as they
// stand.
struct CitySeed {
    // "initial": the pinyin initial of the Chinese name, the letter the city
    // picker lists it under (大阪 under D, as a Chinese reader looks for it).
    const char *id, *name, *initial, *en, *country, *countryId, *zouId, *hot, *isHot, *timezone, *content;
    // Exactly three, the number that the loop building the spots reads.
    const char* spots[3];
};

// The first-generation price tables of a city: per day for one to six
// travellers on foot and with a car, and one airport transfer each way.
struct CityPrices {
    // A First value is the price for one traveller, and its Step is added for each traveller more.
    // The two perTrip values are flat amounts.
    int walkFirst, walkStep, carFirst, carStep, perTripWalk, perTripCar;
};

// Prices are derived from the number in the area id, so cities differ but each keeps its own. For
// "101", 101 % 7 is 3 and 101 % 3 is 2: walking starts at 450, the car at 900, and the transfers
// cost 250 and 400. Walking starts between 300 and 600 for the ids in the table.
CityPrices cityPrices(const std::string& areaId) {
    const int n = std::atoi(areaId.c_str());
    const int walk = 300 + (n % 7) * 50;
    return {walk, 50, walk * 2, 80, 150 + (n % 3) * 50, 300 + (n % 3) * 50};
}

// The first row also serves as the answer of cityById for an id that is not listed, so its place
// matters.
const CitySeed kCities[] = {
    {"101", "东京", "D", "Tokyo", "日本", "1", "1", "2380", "1", "9", "东京是日本的首都，古老的神社与霓虹街区只隔一条马路。",
     {"浅草寺", "涩谷十字路口", "上野公园"}},
    {"102", "大阪", "D", "Osaka", "日本", "1", "1", "1760", "1", "9", "大阪是关西的厨房，道顿堀的夜晚永远热闹。",
     {"大阪城", "道顿堀", "黑门市场"}},
    {"103", "京都", "J", "Kyoto", "日本", "1", "1", "1520", "0", "9", "京都保留着千年古都的町屋与寺院，四季各有风景。",
     {"伏见稻荷大社", "清水寺", "岚山竹林"}},
    {"201", "曼谷", "M", "Bangkok", "泰国", "2", "1", "1980", "1", "7", "曼谷是热带的不夜城，寺庙、水上市场与街头小吃应有尽有。",
     {"大皇宫", "卧佛寺", "丹嫩沙多水上市场"}},
    {"202", "清迈", "Q", "Chiang Mai", "泰国", "2", "1", "860", "0", "7", "清迈是泰北的慢生活古城，适合住上几天。",
     {"双龙寺", "清迈古城", "周日夜市"}},
    {"301", "巴黎", "B", "Paris", "法国", "3", "2", "2210", "1", "1", "巴黎是艺术与浪漫之都，塞纳河两岸处处是博物馆。",
     {"埃菲尔铁塔", "卢浮宫", "蒙马特高地"}},
    {"302", "尼斯", "N", "Nice", "法国", "3", "2", "540", "0", "1", "尼斯坐拥蔚蓝海岸的阳光与老城小巷。",
     {"英国人散步大道", "尼斯老城", "城堡山"}},
    {"401", "悉尼", "X", "Sydney", "澳大利亚", "4", "3", "1210", "0", "10", "悉尼有海港、海滩和世界闻名的歌剧院。",
     {"悉尼歌剧院", "邦迪海滩", "岩石区"}},
};

// Joined to a city by areaId and to offers, lines and comments by uid. An empty carType and
// carSeats stand for a guide with no car data.
struct GuideSeed {
    const char *uid, *name, *areaId, *title, *content, *backOrder, *services;
    double dayPrice;  // on foot, one traveller
    // The detailed data of the guide's profile.
    const char *major, *sex, *areaYear, *birthAddress, *school, *degree, *carType, *carSeats;
};

// The order and the number of rows matter: the first guide is also the one with a log-in account,
// and the featured lines pick guides by index modulo 5. A sixth row would get offers and comments
// but no featured line until that modulus changes.
const GuideSeed kGuides[] = {
    {"1001", "王小九", "101", "在东京生活十年的吃货向导", "我在东京读书、工作了十年，带你走进本地人常去的小店和街区。", "1",
     "11110000100000", 600, "美食作家", "1", "10年", "四川成都", "早稻田大学", "2", "丰田埃尔法", "2"},
    {"1002", "李樱", "102", "大阪美食与购物达人", "关西十年，熟悉大阪每一条商店街，也能带你去奈良喂鹿。", "2", "10101000110000",
     550, "日语老师", "0", "10年", "浙江杭州", "大阪大学", "2", "", ""},
    {"1003", "陈京", "103", "京都寺院文化讲解", "京都大学历史系毕业，为你讲述寺院与町屋背后的故事。", "3", "10000000000000",
     650, "历史研究员", "1", "6年", "陕西西安", "京都大学", "3", "", ""},
    {"1004", "林颂", "201", "曼谷本地生活家", "在曼谷开过餐厅，熟悉每一个夜市，也能安排包车去芭提雅。", "2", "11011000010000",
     400, "餐厅老板", "1", "8年", "广东广州", "朱拉隆功大学", "1", "本田奥德赛", "2"},
    {"1005", "苏菲", "301", "巴黎艺术史向导", "卢浮宫和奥赛博物馆的中文讲解，带你慢慢看懂一幅画。", "1", "10100000000000",
     900, "美术馆讲解员", "0", "5年", "上海", "巴黎第一大学", "2", "", ""},
};

// Falls back to the first city rather than failing, so the reference is valid for any id. It
// refers to a constant table and can be held freely.
const CitySeed& cityById(const std::string& id) {
    for (const auto& c : kCities)
        if (id == c.id) return c;
    return kCities[0];
}

// Gives one spelling for picture file names and for weather look-ups: "Chiang Mai" becomes
// "chiangmai". Only the space character is removed. The cast to unsigned char is needed because
// tolower is undefined for negative char values.
std::string lowerNoBlanks(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// days and factor both multiply the guide's day price when a featured line is priced. tags is a
// comma-separated list and may be empty.
struct Theme {
    const char *title, *content, *tags;
    int days;
    double factor;
};

// Nine rows, matching the modulus used where the lines are built. One row has no tags and the last
// has seven, so both a bare and a crowded list occur.
const Theme kThemes[] = {
    {"经典一日游", "一天走遍最有代表性的景点", "经典,地标,拍照", 1, 1.0},
    {"美食之旅", "跟着本地人吃遍小巷老店", "美食,小吃,夜市", 1, 1.1},
    {"文化深度游", "寺院、博物馆和老街区的故事", "文化,历史", 2, 1.2},
    {"周边自然风光", "离开市区，去看山看海看田园", "自然,徒步", 2, 1.3},
    {"夜景漫步", "天黑以后是这座城市最美的时候", "", 1, 0.9},
    {"亲子时光", "节奏轻松，大人孩子都开心", "亲子,轻松", 3, 1.4},
    {"购物攻略", "药妆、买手店和奥特莱斯", "购物,退税", 1, 0.8},
    {"摄影之旅", "清晨和黄昏的机位，向导掌镜", "摄影,日出,日落", 2, 1.5},
    {"小众秘境", "只有住在这里的人才知道的地方", "秘境,徒步,摄影,自然,小众,深度,慢游", 3, 1.6},
};

// Six names against five texts and five levels: the cycles differ in length, so a name returns
// with another text.
const char* kCommenters[] = {"张先生", "小美", "Lily", "旅行的猫", "阿杰", "周末去哪儿"};
const char* kCommentTexts[] = {
    "向导非常专业，行程安排得很合理，强烈推荐！",
    "带我们去了好几家本地人才知道的店，味道很棒。",
    "讲解很细致，孩子也听得津津有味。",
    "中间下了雨，向导临时调整了路线，很贴心。",
    "整体不错，就是走得有点累哈哈。",
};
// Read with the same index as the texts, so each text keeps its own level; the two arrays must
// stay the same length and in the same order.
const char* kCommentLevels[] = {"5", "4.5", "4", "5", "3.5"};

// "area_money": {"tprun": [...], "tpcar": [...]} as JSON text, entry k for k + 1 travellers.
std::string cityMoney(const std::string& areaId) {
    // For "101" the walking list runs from "450.00" to "700.00" in steps of 50, and the car list
    // from "900.00" to "1300.00" in steps of 80.
    const CityPrices p = cityPrices(areaId);
    Value run = Value::array(), car = Value::array();
    for (int k = 0; k < 6; ++k) {
        run.push(money(p.walkFirst + p.walkStep * k));
        car.push(money(p.carFirst + p.carStep * k));
    }
    return Value::object({{"tprun", run}, {"tpcar", car}}).toJson();
}

// Used both for the comNum shown in a guide's record and for the number of comments made, so the
// two agree.
int commentCount(const std::string& uid) { return uid == "1001" ? 12 : 3; }

}  // namespace

SampleData makeSampleData(const std::string& hostPort) {
    const std::string host = "http://" + hostPort;
    auto pic = [&](const std::string& path) { return host + "/pic/" + path; };
    SampleData d;

    d.cities = Value::array();
    d.spots = Value::object();
    for (const auto& c : kCities) {
        // The stem of the city's picture files, shared by its small picture, its large one and its
        // spots, as in "spot/chiangmai_1.jpg".
        std::string file = lowerNoBlanks(c.en);
        d.cities.push(Value::object({{"area_id", c.id},
                                     {"area_name", c.name},
                                     {"area_en", c.en},
                                     {"area_index", c.initial},
                                     {"area_img", pic("city/" + file + ".jpg")},
                                     {"area_content", c.content},
                                     {"country", c.country},
                                     {"country_id", c.countryId},
                                     {"zou_id", c.zouId},
                                     {"hotNum", c.hot},
                                     {"area_hot", c.isHot},
                                     {"area_timezone", c.timezone},
                                     // The first-generation screens' keys: the large picture and the price tables.
                                     {"area_img1", pic("city/" + file + "_large.jpg")},
                                     {"area_money", cityMoney(c.id)},
                                     {"pp_run", money(cityPrices(c.id).perTripWalk)},
                                     {"pp_car", money(cityPrices(c.id).perTripCar)}}));
        // File numbers start at 1 while the array index starts at 0. The finished list is filed
        // under the area id.
        Value spots = Value::array();
        for (int i = 0; i < 3; ++i)
            spots.push(Value::object({{"gr_img", pic("spot/" + file + "_" + std::to_string(i + 1) + ".jpg")},
                                      {"gr_name", c.spots[i]},
                                      {"gr_content", std::string(c.spots[i]) + "是" + c.name +
                                                         "最值得一去的地方之一，建议清晨前往，人少景美。"}}));
        d.spots.set(c.id, spots);
    }

    d.guides = Value::array();
    d.offers = Value::object();
    for (const auto& g : kGuides) {
        // Supplies the city and country names, so they are not repeated in the guide table.
        const CitySeed& city = cityById(g.areaId);
        std::string uid = g.uid;
        // uid and id carry the same value. hx_id is "xiaojiu" plus the uid, the same form the
        // featured lines use for hxID, so both name one messaging account. The first guide takes
        // kGuidePhone as its user_id, matching its log-in account, while the others get a number
        // ending in their uid.
        d.guides.push(Value::object({{"uid", uid},
                                     {"id", uid},
                                     {"hx_id", "xiaojiu" + uid},
                                     {"realName", g.name},
                                     {"icon", pic("avatar/" + uid + ".jpg")},
                                     {"area_id", g.areaId},
                                     {"areaCity", g.areaId},
                                     {"area_city", city.name},
                                     {"area_country", city.country},
                                     {"back_order", g.backOrder},
                                     {"accType", "1"},
                                     {"present_photo", pic("guide/" + uid + ".jpg")},
                                     {"present_title", g.title},
                                     {"present_content", g.content},
                                     {"price", money(g.dayPrice)},
                                     {"service", servicesRecord(g.services)},
                                     {"user_id", uid == "1001" ? std::string(kGuidePhone) : "1390000" + uid},
                                     {"realPic", pic("passport/" + uid + ".jpg")},
                                     {"pasp_time", "1704844800000"},
                                     {"comNum", std::to_string(commentCount(uid))},
                                     {"major", g.major},
                                     {"sex", g.sex},
                                     {"area_year", g.areaYear},
                                     {"birthAddress", g.birthAddress},
                                     {"school", g.school},
                                     {"degress", g.degree},
                                     {"carType", g.carType},
                                     {"carzNum", g.carSeats}}));
        // Bookable services: guiding per day and the airport transfers, priced per party size.
        struct Offer {
            // suffix makes the offer's id unique within its guide, and extra is added to first for
            // each traveller beyond one, up to maxTravellers.
            const char *suffix, *type, *title, *content;
            double first, extra;
            int maxTravellers;
        };
        // Built anew for each guide because the first two prices depend on dayPrice. For a day
        // price of 600, walking runs from 600 to 1100 and the car from 1200 to 1950 for six
        // travellers; a transfer runs from 300 to 450 for four, whoever the guide is.
        const Offer offers[] = {
            {"1", "51", "徒步陪游", "一天 8 小时的徒步陪同与讲解。", g.dayPrice, 100, 6},
            {"2", "52", "带车陪游", "一天 10 小时的包车陪同，含油费和停车费。", g.dayPrice * 2, 150, 6},
            {"3", "43", "带车接机", "在到达大厅举牌等候，送到酒店。", 300, 50, 4},
            {"4", "44", "带车送机", "从酒店出发，送到机场航站楼。", 300, 50, 4},
            {"5", "1", "本地美食晚餐", "一家只有本地人知道的小馆子，含一餐。", 200, 200, 2},
        };
        Value list = Value::array();
        for (const auto& o : offers) {
            // The uid followed by the suffix: guide 1001's third offer is "10013". With uids of
            // equal length and one-digit suffixes no two offers share an id.
            std::string id = uid + o.suffix;
            // Offers of type "1" carry two pictures joined by a comma, the rest an empty string.
            // The type is wrapped in std::string there so that text is compared, not pointers.
            list.push(Value::object({{"ID", id},
                                     {"SERVICE_TYPE", o.type},
                                     {"SERVICE_TITLE", o.title},
                                     {"SERVICE_CONTENT", o.content},
                                     {"SERVICE_IMG", std::string(o.type) == "1"
                                                         ? pic("service/" + id + "_1.jpg") + "," +
                                                               pic("service/" + id + "_2.jpg")
                                                         : ""},
                                     {"PRICE", priceText(o.first, o.maxTravellers, o.extra)}}));
        }
        d.offers.set(uid, list);
    }

    // 45 lines: nine themes for each of the five guides, in theme order.
    d.lines = Value::array();
    // i % 5 moves to the next guide with each line and i / 5 to the next theme after all five. For
    // i = 7 that is the third guide with the second theme, under id 2008. Beyond 45 lines the
    // pairs would begin again.
    for (int i = 0; i < kFeaturedLineCount; ++i) {
        const GuideSeed& g = kGuides[i % 5];
        const Theme& t = kThemes[(i / 5) % 9];
        const CitySeed& city = cityById(g.areaId);
        std::string id = std::to_string(2001 + i);
        // The price for one traveller; each further one adds half of it. For i = 10, a day price
        // of 600 over 2 days at factor 1.2, doubled, gives 2880, so the four entries are 2880,
        // 4320, 5760 and 7200.
        double first = g.dayPrice * t.days * t.factor * 2;
        // hotNum is spread by the 37 step and stays between 100 and 999: i = 25 gives 925 % 900 =
        // 25, hence "125".
        d.lines.push(Value::object({{"id", id},
                                    {"userID", g.uid},
                                    {"userName", g.name},
                                    {"userIcon", pic(std::string("avatar/") + g.uid + ".jpg")},
                                    {"hxID", std::string("xiaojiu") + g.uid},
                                    {"areaCity", g.areaId},
                                    {"backOrder", g.backOrder},
                                    {"accType", "1"},
                                    {"name", std::string(city.name) + t.title},
                                    {"content", t.content},
                                    {"coverIMG", pic("line/" + id + ".jpg")},
                                    {"day", std::to_string(t.days) + "天"},
                                    {"hotNum", std::to_string(100 + (i * 37) % 900)},
                                    {"countryID", city.countryId},
                                    {"conntry", city.country},
                                    {"city", city.name},
                                    {"tigs", t.tags},
                                    {"price", priceText(first, 4, first * 0.5)}}));
    }

    // Twelve comments for the first guide (two pages of ten), three for the others.
    d.comments = Value::object();
    const int64_t newest = 1717200000000LL;  // 2024-06-01, in milliseconds
    for (const auto& g : kGuides) {
        // The table's uid decides the length, so a list here has as many entries as the guide's
        // comNum says.
        int count = commentCount(g.uid);
        Value list = Value::array();
        for (int j = 0; j < count; ++j) {
            // The uid and a number from 1, which keeps picture names apart between guides.
            std::string tag = std::string(g.uid) + "_" + std::to_string(j + 1);
            // Every fourth comment from the first has two pictures, joined by a comma; the others
            // have an empty string.
            std::string imgs = j % 4 == 0 ? pic("comment/" + tag + "_1.jpg") + "," + pic("comment/" + tag + "_2.jpg")
                                          : std::string();
            // The third of every three has no icon, so among twelve comments the ninth has
            // pictures but no icon. Dates go back three days per comment, which puts the newest
            // first. The 64-bit arithmetic is needed: for j = 11 the offset is 2851200000 ms, more
            // than a 32-bit int holds.
            list.push(Value::object({{"com_creatorIcon", j % 3 == 2 ? std::string() : pic("avatar/c" + tag + ".jpg")},
                                     {"com_creatorName", kCommenters[j % 6]},
                                     {"com_createDate", std::to_string(newest - int64_t(j) * 3 * 86400000LL)},
                                     {"com_level", kCommentLevels[j % 5]},
                                     {"com_content", kCommentTexts[j % 5]},
                                     {"com_imgs", imgs}}));
        }
        d.comments.set(g.uid, list);
    }

    // Kept as a list of its own and also written as text into the ADVERT row below, so both show
    // the same three banners.
    d.banners = Value::array();
    for (int i = 1; i <= 3; ++i)
        d.banners.push(Value::object({{"img", pic("banner/" + std::to_string(i) + ".jpg")},
                                      {"url", host + "/h5/activity/" + std::to_string(i)}}));

    // The two arrays are written in the same order: the pattern for an eleven-digit mobile number
    // with the warning about phone numbers, the contact names with the warning about deals
    // elsewhere. The doubled backslash is C++ escaping, so the pattern itself holds \d.
    Value shield = Value::object(
        {{"keyWord", Value::array({"1[3-9]\\d{9}", "(微信|weixin|QQ)"})},
         {"markWord", Value::array({"为了您的安全，请不要在聊天中留下手机号码", "请不要在平台外交易，平台外交易不受保障"})}});
    // Adds the common prefix, so callers give the short key. pvalue is text, which is why the
    // banners and the shield go in through toJson.
    auto row = [](const char* key, std::string value) {
        return Value::object({{"pkey", std::string("static_properties_") + key}, {"pvalue", std::move(value)}});
    };
    d.staticProperties = Value::array({row("INDEXADVERT", ""), row("ADVERT", d.banners.toJson()),
                                       row("PRICE_DESC", "价格为向导服务的总价，含向导的交通与餐费，不含门票。"),
                                       row("IM_SHIELDKEYWORD", shield.toJson()),
                                       row("SESSION_REMIND", "登录已过期，请重新登录")});

    // The traveller and a guide's own account. "user_pw" is filled in at log-in.
    // The sample traveller is a new account with what its owner since gave.
    Value traveller = newAccountUser(kTravellerUid, kTravellerPhone, kTravellerDialCode, "旅行者小云");
    // These calls replace blanks left by newAccountUser; fields not set here, such as realName,
    // stay empty. The collected "1002" is the uid of a guide in the table.
    traveller.set("icon", pic(std::string("avatar/") + kTravellerUid + ".jpg"));
    traveller.set("birthDate", "1990-06-18");
    traveller.set("sex", "0");
    traveller.set("user_collect", "1002");
    // Describes the same person as the first guide row. The name, city, back order and major are
    // read from that row, but the uid and hx_id are written out and must stay equal to those in
    // the guide's record. area_city holds the area id here, whereas the guide's record has the
    // city's name under that key.
    Value guideUser = Value::object({{"uid", "1001"},
                                     {"user_id", kGuidePhone},
                                     {"phoneType", "86"},
                                     {"user_pw", ""},
                                     {"hx_id", "xiaojiu1001"},
                                     {"guide_status", "11"},
                                     {"icon", pic("avatar/1001.jpg")},
                                     {"nickName", "小九"},
                                     {"realName", kGuides[0].name},
                                     {"accType", "1"},
                                     {"area_city", kGuides[0].areaId},
                                     {"back_order", kGuides[0].backOrder},
                                     {"card_num", ""},
                                     {"birthDate", "1988-03-02"},
                                     {"sex", "1"},
                                     {"major", kGuides[0].major},
                                     {"address", ""},
                                     {"pasp_stat", "1"},
                                     {"pasp_time", "2024-01-10"},
                                     {"user_collect", ""},
                                     {"alipay_account", ""},
                                     {"wx_openid", ""}});
    // Each entry wraps the user record with what belongs to the log-in: the phone, its dial code,
    // the password and the service switches. Phone and dial code also stand inside the user, so a
    // change must be made in both places. The guide's switches come from the same flags as its
    // public record.
    d.accounts = Value::array(
        {Value::object({{"phone", kTravellerPhone},
                        {"phoneType", kTravellerDialCode},
                        {"password", kTravellerPassword},
                        {"user", traveller},
                        {"services", newAccountServices()}}),
         Value::object({{"phone", kGuidePhone},
                        {"phoneType", "86"},
                        {"password", kGuidePassword},
                        {"user", guideUser},
                        {"services", servicesRecord(kGuides[0].services)}})});

    // Filed by account uid, so an account without an entry has no coupons to begin with. Amounts
    // are two-decimal text like the other prices.
    d.coupons = Value::object(
        {{kTravellerUid,
          Value::array({Value::object({{"qid", "7001"},
                                       {"name", "新人立减50元"},
                                       {"qtype", "101"},
                                       {"qmoney", "50.00"},
                                       {"endDate", "2030-12-31"}}),
                        Value::object({{"qid", "7002"},
                                       {"name", "特价陪游券"},
                                       {"qtype", "201"},
                                       {"qmoney", "99.00"},
                                       {"endDate", "2030-12-31"}})})}});
    // Filed by the code a user types in. Each value has the same five fields as a coupon above,
    // and its qid differs from theirs.
    d.redeemCodes = Value::object(
        {{"YTTX2024",
          Value::object({{"qid", "7101"}, {"name", "兑换券立减100元"}, {"qtype", "101"}, {"qmoney", "100.00"},
                         {"endDate", "2030-12-31"}})},
         {"YTTX0099",
          Value::object({{"qid", "7102"}, {"name", "99元畅游券"}, {"qtype", "201"}, {"qmoney", "99.00"},
                         {"endDate", "2030-12-31"}})}});

    // integral is a whole number kept as text, unlike the two-decimal prices.
    d.mallGoods = Value::array(
        {Value::object({{"name", "旅行颈枕"}, {"icon", pic("goods/1.jpg")}, {"content", "记忆棉颈枕，长途飞行必备"},
                        {"integral", "300"}}),
         Value::object({{"name", "万能转换插头"}, {"icon", pic("goods/2.jpg")}, {"content", "一个插头走遍一百多个国家"},
                        {"integral", "500"}})});
    // A list of orders per account uid. The one order repeats the name, picture and content of the
    // first item above instead of referring to it, so an edit there has to be copied here.
    d.mallOrders = Value::object(
        {{kTravellerUid, Value::array({Value::object({{"icon", pic("goods/1.jpg")},
                                                      {"name", "旅行颈枕"},
                                                      {"content", "记忆棉颈枕，长途飞行必备"},
                                                      {"orderId", "M9001"}})})}});
    return d;
}

// Finds the city by its English name, ignoring case and spaces, and makes a forecast for the dates
// given, in their order. The values come from the area id and the position in the list, not from
// the date itself. With no dates the city is still answered, with an empty daily_forecast.
Value sampleWeather(const SampleData& data, const std::string& areaEn, const std::vector<std::string>& forecastDates) {
    const std::string wanted = lowerNoBlanks(areaEn);
    // Both answers, found and unknown, use this key with an array of one entry, so a reader can go
    // to status the same way in either case.
    const std::string key = "HeWeather data service 3.0";
    for (size_t i = 0; i < data.cities.count(); ++i) {
        const Value& city = data.cities[i];
        if (lowerNoBlanks(city["area_en"].stringValue()) != wanted) continue;
        // Condition codes as the weather service numbers them: 100 sunny, 101 cloudy, 104 overcast, 305 light rain.
        static const char* codes[] = {"100", "101", "104", "305"};
        // Runs parallel to codes: one index picks the code and its word.
        static const char* words[] = {"晴", "多云", "阴", "小雨"};
        int seed = static_cast<int>(city["area_id"].intValue());
        Value daily = Value::array();
        for (size_t k = 0; k < forecastDates.size(); ++k) {
            // Successive days step through the four conditions. For Tokyo, seed 101, the first day
            // gets index 1, cloudy, and a low of 12 + 101 % 9 = 14; the second gets index 2,
            // overcast, and 12 + 104 % 9 = 17. Lows stay between 12 and 20, and highs are 8 above
            // them.
            int c = static_cast<int>((seed + k) % 4);
            int low = 12 + static_cast<int>((seed + 3 * k) % 9);
            daily.push(Value::object({{"date", forecastDates[k]},
                                      {"tmp", Value::object({{"min", std::to_string(low)},
                                                             {"max", std::to_string(low + 8)}})},
                                      {"cond", Value::object({{"code_d", codes[c]}, {"txt_d", words[c]}})}}));
        }
        // The same index as the first forecast day, where k is 0, so the current weather agrees
        // with it. The current temperature is fixed.
        int now = seed % 4;
        Value entry = Value::object({{"status", "ok"},
                                     {"basic", Value::object({{"city", city["area_en"]}})},
                                     {"now", Value::object({{"cond", Value::object({{"code", codes[now]},
                                                                                     {"txt", words[now]}})},
                                                            {"tmp", "20"}})},
                                     {"daily_forecast", daily}});
        return Value::object({{key, Value::array({entry})}});
    }
    // Reached when no city matched; the entry has a status and nothing else.
    return Value::object({{key, Value::array({Value::object({{"status", "unknown city"}})})}});
}

// Sets every field, with an empty string for what is not known yet, so a reader finds the same
// keys in a new account as in the sample guide's. The messaging id is "yt" plus the uid, which
// keeps it apart from the guides' "xiaojiu" names.
Value newAccountUser(const std::string& uid, const std::string& phone, const std::string& phoneType,
                     const std::string& nickName) {
    return Value::object({{"uid", uid},
                          {"user_id", phone},
                          {"phoneType", phoneType},
                          {"user_pw", ""},
                          {"hx_id", "yt" + uid},
                          {"guide_status", "10"},
                          {"icon", ""},
                          {"nickName", nickName},
                          {"realName", ""},
                          {"card_num", ""},
                          {"birthDate", ""},
                          {"sex", ""},
                          {"major", ""},
                          {"address", ""},
                          {"pasp_stat", "0"},
                          {"pasp_time", ""},
                          {"user_collect", ""},
                          {"alipay_account", ""},
                          {"wx_openid", ""}});
}

// One zero for each switch; the string must grow with the key list in servicesRecord.
Value newAccountServices() { return servicesRecord("00000000000000"); }

// Searches in list order and answers null for an unknown uid, so the caller has to check before
// using it.
const plat::Value* SampleData::guide(const std::string& uid) const {
    for (const auto& g : guides.items())
        if (g["uid"].stringValue() == uid) return &g;
    return nullptr;
}

// The same search by the line's id, which is text such as "2001"; null when there is none.
const plat::Value* SampleData::line(const std::string& id) const {
    for (const auto& l : lines.items())
        if (l["id"].stringValue() == id) return &l;
    return nullptr;
}

}  // namespace sample

/*
 * Builds small view trees in code and registers their builders under a nib name and root tag, so a
 * screen can ask for a part and then find its subviews by tag. The builders set geometry, tags and
 * a few fixed styles, while most texts and pictures are left for the caller to fill in.
 * Registration has to run before a part is looked up. The remaining functions are helpers for
 * text, dates, pictures and buttons, plus a picture that drifts inside a scroll view one step per
 * call, with its state held by the caller.
 */
#include "earlier/booking/PageParts.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "net/RQHttpKit.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Cents.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/Image.h"
#include "platform/media/ImageCodec.h"
#include "platform/services/AlipayClient.h"
#include "platform/services/WeChatClient.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/PullRefresh.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/WebView.h"
#include "screenkit/NibParts.h"

using namespace plat;

namespace earlier::parts {

namespace {

// The parent keeps the view alive, so callers may drop the returned pointer or use it for further
// styling. Call order is also sibling order, which is why the builders add covering buttons after
// the views they cover.
template <class T>
std::shared_ptr<T> add(const ViewPtr& parent, Rect frame, int64_t tag) {
    auto v = std::make_shared<T>(frame);
    v->setTag(tag);
    parent->addSubview(v);
    return v;
}

LabelPtr label(const ViewPtr& parent, Rect frame, int64_t tag, double size = 14,
               TextAlignment align = TextAlignment::Left) {
    auto l = add<Label>(parent, frame, tag);
    l->font = Font::system(size);
    l->textAlignment = align;
    return l;
}

// The tag has to equal the number the builder is registered under in registerHomeParts. Child tags
// are smaller numbers from a separate range, so a search for a child does not hit the root.
ViewPtr root(int64_t tag, double w, double h) {
    auto v = std::make_shared<View>(Rect{0, 0, w, h});
    v->setTag(tag);
    return v;
}

// The guide's header under the profile's cover.
ViewPtr buildProfileHeader() {
    auto v = root(50000, 320, 90);
    label(v, {20, 46, 180, 18}, 5000, 13)->textColor = Color::white();
    auto name = label(v, {20, 20, 110, 24}, 5001, 17);
    name->textColor = Color::white();
    add<ImageView>(v, {130, 24, 16, 16}, 5002);
    add<ImageView>(v, {230, 10, 70, 70}, 5003);
    // Inside the cover: a touch below its edge goes to the section under it.
    add<Button>(v, {155, 20, 60, 24}, 5004);
    return v;
}

// Three equal columns with tags running in parallel: column i has button 5500 + i, picture 5503 +
// i and caption 5506 + i. The middle column starts at x = 106.67 and its picture at 147.67, which
// centres it near 160.
ViewPtr buildActionRow() {
    auto v = root(55000, 320, 110);
    for (int i = 0; i < 3; ++i) {
        const double x = i * (320 / 3.0);
        add<ImageView>(v, {x + 41, 12, 25, 25}, 5503 + i);
        label(v, {x, 42, 320 / 3.0, 18}, 5506 + i, 12, TextAlignment::Center);
        // Added after the picture and caption so that it covers both and the whole column takes
        // the tap.
        add<Button>(v, {x, 5, 320 / 3.0, 60}, 5500 + i);
    }
    label(v, {10, 80, 60, 15}, 5509, 12);
    return v;
}

// Two cells 130 wide with a gap of 20, at x = 20 and x = 170. The second has button 5601, picture
// 5603 and caption 5605.
ViewPtr buildDataButtons() {
    auto v = root(56000, 320, 90);
    for (int i = 0; i < 2; ++i) {
        const double x = 20 + i * 150;
        add<ImageView>(v, {x + 50, 15, 30, 30}, 5602 + i);
        label(v, {x, 50, 130, 18}, 5604 + i, 13, TextAlignment::Center);
        add<Button>(v, {x, 10, 130, 65}, 5600 + i);
    }
    return v;
}

// The picture is inset by 4 on each side (4 + 252 + 4 = 260), leaving a rim of the view 6001
// visible around it.
ViewPtr buildPhotoCard() {
    auto v = root(60000, 260, 120);
    add<View>(v, {0, 0, 260, 120}, 6001);
    add<ImageView>(v, {4, 4, 252, 112}, 6002);
    add<Button>(v, {0, 0, 260, 120}, 6000);
    return v;
}

ViewPtr buildServiceRow() {
    auto v = root(65000, 320, 40);
    add<ImageView>(v, {10, 5, 30, 30}, 6500);
    label(v, {50, 0, 260, 40}, 6501, 11);
    return v;
}

ViewPtr buildCommentSection() {
    auto v = root(71000, 320, 150);
    v->setBackgroundColor(Color::white());
    label(v, {10, 15, 60, 15}, 7100, 12);
    add<ImageView>(v, {20, 45, 44, 44}, 7101);
    add<ImageView>(v, {18, 92, 48, 14}, 7102);
    add<ImageView>(v, {75, 40, 235, 70}, 7103);
    // Zero lifts the line limit, so a long text wraps within the box instead of staying on one
    // line.
    label(v, {85, 45, 215, 60}, 7104, 12)->numberOfLines = 0;
    add<View>(v, {0, 10, 320, 14}, 7105);
    label(v, {80, 12, 120, 16}, 7106, 12);
    add<View>(v, {0, 12, 10, 10}, 7107);
    add<ImageView>(v, {200, 115, 12, 12}, 7108);
    label(v, {215, 113, 100, 16}, 7109, 11);
    add<Button>(v, {10, 112, 150, 26}, 7110);
    return v;
}

// Eight rows, 40 high. Left labels use 7400 to 7407 and right labels 7411 to 7418, so the two tags
// of a row differ by 11, not 10.
ViewPtr buildDataRows() {
    auto v = root(74000, 320, 8 * 40);
    for (int i = 0; i < 8; ++i) {
        label(v, {20, i * 40.0, 100, 40}, 7400 + i, 14);
        label(v, {120, i * 40.0, 180, 40}, 7411 + i, 12);
        // Made without a tag, since nothing has to look it up. In the last row it sits at 280 + 39
        // = 319, just inside the 320 high root.
        auto line = std::make_shared<View>(Rect{20, i * 40.0 + 39, 280, 0.5});
        line->setBackgroundColor(Color::rgb(230, 230, 230));
        v->addSubview(line);
    }
    return v;
}

ViewPtr buildCityHeader() {
    auto v = root(10000, 320, 60);
    add<ImageView>(v, {10, 22, 24, 16}, 1000);
    auto city = label(v, {40, 10, 200, 40}, 1001, 14);
    city->textColor = Color::white();
    add<Button>(v, {250, 15, 60, 30}, 1002);
    return v;
}

ViewPtr buildPlaceTile() {
    auto v = root(20000, 80, 80);
    add<ImageView>(v, {10, 0, 60, 60}, 2001);
    label(v, {0, 60, 80, 18}, 2002, 11, TextAlignment::Center);
    add<Button>(v, {0, 0, 80, 80}, 2000);
    return v;
}

// Sibling order matters: the full-size picture 3002 comes first, then the strip 3004 along the
// bottom 40 points, then the white texts and small icons on it, and finally the button over the
// whole card.
ViewPtr buildGuideCard() {
    auto v = root(30000, 260, 130);
    add<View>(v, {0, 0, 260, 130}, 3001);
    add<ImageView>(v, {0, 0, 260, 130}, 3002);
    add<ImageView>(v, {5, 5, 40, 20}, 3003);
    add<ImageView>(v, {0, 90, 260, 40}, 3004);
    label(v, {60, 92, 120, 18}, 3005, 14)->textColor = Color::white();
    label(v, {60, 110, 120, 16}, 3006, 11)->textColor = Color::white();
    add<ImageView>(v, {195, 106, 14, 14}, 3007);
    label(v, {212, 104, 40, 18}, 3008, 12)->textColor = Color::white();
    add<ImageView>(v, {10, 86, 40, 40}, 3009);
    add<Button>(v, {0, 0, 260, 130}, 3000);
    return v;
}

ViewPtr buildContactForm() {
    auto v = root(73000, 320, 330);
    auto top = add<View>(v, {20, 20, 280, 100}, 7300);
    // The fixed captions share tag 0, so they cannot be told apart by tag and their text is set
    // here.
    label(top, {15, 0, 80, 50}, 0, 14)->setText("姓名");
    label(top, {95, 0, 170, 50}, 7301, 15);
    label(top, {15, 50, 80, 50}, 0, 14)->setText("护照号码");
    add<TextField>(top, {95, 50, 170, 50}, 7320);
    auto box = add<View>(v, {20, 135, 280, 200}, 7302);
    const char* titles[] = {"联系电话", "备用电话", "微信号", "邮箱"};
    const int64_t fields[] = {7307, 7308, 7309, 7310};
    for (int i = 0; i < 4; ++i) {
        // Rows are 49 high at a pitch of 50, which leaves a one-point gap showing the box behind
        // as a divider.
        auto row = add<View>(box, {0, i * 50.0, 280, 49}, 7303 + i);
        label(row, {15, 0, 80, 49}, 0, 14)->setText(titles[i]);
        // The first entry is a label and the other three are text fields, so code that fetches
        // 7307 must treat it as a Label. These views are children of the box, not of the row, so
        // hiding or moving a row leaves its value in place.
        if (i == 0)
            label(box, {95, 0, 170, 49}, fields[i], 15);
        else
            add<TextField>(box, {95, i * 50.0, 170, 49}, fields[i]);
    }
    return v;
}

// Root tag 10000 and child tags from 1000 are also used by the city header and the price row. The
// nib name separates them at lookup, and a child search should start from this card's own root.
ViewPtr buildPassportCard() {
    auto v = root(10000, 280, 360);
    add<ImageView>(v, {0, 0, 280, 360}, 1000);
    add<View>(v, {20, 60, 240, 280}, 1001);
    add<ImageView>(v, {90, 80, 100, 100}, 1002);
    add<ImageView>(v, {200, 170, 60, 60}, 1003);
    label(v, {20, 195, 240, 20}, 1004, 15, TextAlignment::Center);
    label(v, {20, 220, 240, 20}, 1005, 14, TextAlignment::Center);
    label(v, {20, 245, 240, 20}, 1006, 14, TextAlignment::Center);
    label(v, {20, 290, 240, 20}, 1007, 13, TextAlignment::Center);
    add<ImageView>(v, {20, 322, 240, 20}, 1008);
    label(v, {20, 338, 240, 20}, 1009, 12, TextAlignment::Center);
    return v;
}

// The columns overlap between x = 200 and 210, but with left and right alignment the texts meet
// only when one of them nearly fills its label.
ViewPtr buildPriceRow() {
    auto v = root(10000, 320, 40);
    label(v, {10, 0, 200, 40}, 1000, 14);
    label(v, {200, 0, 110, 40}, 1001, 14, TextAlignment::Right);
    return v;
}

ViewPtr buildDemandForm() {
    auto v = root(40000, 320, 400);
    for (int i = 0; i < 2; ++i) {
        add<ImageView>(v, {10, 10 + i * 60.0, 300, 50}, 4004 + i);
        label(v, {30, 10 + i * 60.0, 150, 50}, 4006 + i, 15);
        // Each row takes two consecutive button tags, hence the factor 2: row 0 has 4008 and 4009,
        // row 1 has 4010 and 4011.
        add<Button>(v, {190, 15 + i * 60.0, 50, 40}, 4008 + i * 2);
        add<Button>(v, {250, 15 + i * 60.0, 50, 40}, 4009 + i * 2);
    }
    add<Button>(v, {10, 140, 300, 50}, 4012);
    label(v, {20, 140, 280, 50}, 4013, 15, TextAlignment::Center);
    add<View>(v, {10, 210, 300, 110}, 4014);
    add<TextView>(v, {15, 215, 290, 100}, 4015);
    add<Button>(v, {10, 335, 300, 50}, 4016)->setTitle("提交");
    return v;
}

}  // namespace

// May be called repeatedly. The early return also checks the registry, so if the first part has
// gone from it, the list is walked again. The test before each add keeps an entry that is already
// registered under the same name and tag.
void registerHomeParts() {
    static bool done = false;
    if (done && NibParts::has("HomeXIB", 50000)) return;
    done = true;
    if (!NibParts::has("HomeXIB", 50000)) NibParts::add("HomeXIB", 50000, buildProfileHeader);
    if (!NibParts::has("HomeXIB", 55000)) NibParts::add("HomeXIB", 55000, buildActionRow);
    if (!NibParts::has("HomeXIB", 56000)) NibParts::add("HomeXIB", 56000, buildDataButtons);
    if (!NibParts::has("HomeXIB", 60000)) NibParts::add("HomeXIB", 60000, buildPhotoCard);
    if (!NibParts::has("HomeXIB", 65000)) NibParts::add("HomeXIB", 65000, buildServiceRow);
    if (!NibParts::has("HomeXIB", 71000)) NibParts::add("HomeXIB", 71000, buildCommentSection);
    if (!NibParts::has("HomeXIB", 73000)) NibParts::add("HomeXIB", 73000, buildContactForm);
    if (!NibParts::has("HomeXIB", 74000)) NibParts::add("HomeXIB", 74000, buildDataRows);
    if (!NibParts::has("HomeXIB", 10000)) NibParts::add("HomeXIB", 10000, buildCityHeader);
    if (!NibParts::has("HomeXIB", 20000)) NibParts::add("HomeXIB", 20000, buildPlaceTile);
    if (!NibParts::has("HomeXIB", 30000)) NibParts::add("HomeXIB", 30000, buildGuideCard);
    if (!NibParts::has("MyXIB", 10000)) NibParts::add("MyXIB", 10000, buildPassportCard);
    if (!NibParts::has("ChoiceXIB", 10000)) NibParts::add("ChoiceXIB", 10000, buildPriceRow);
    if (!NibParts::has("CustomerService", 40000)) NibParts::add("CustomerService", 40000, buildDemandForm);
    customerservice::registerDateSheet();
}

LabelPtr badgeLabel(Rect frame, const std::string& text) {
    auto l = std::make_shared<Label>(frame);
    styleBadge(l, text);
    return l;
}

// Works on an existing label too, replacing its font, colours and text. Clipping is needed for the
// rounded corners to cut the background fill.
void styleBadge(const LabelPtr& l, const std::string& text) {
    l->font = Font::system(12);
    l->setBackgroundColor(Color::rgb(150, 110, 48));
    l->textColor = Color::white();
    l->textAlignment = TextAlignment::Center;
    l->setCornerRadius(8);
    l->setClipsToBounds(true);
    l->setText(text);
}

// An empty address starts no request and shows the default picture directly; otherwise the same
// picture is handed to the loader as its placeholder.
void loadAvatar(const ImageViewPtr& view, const std::string& address) {
    if (address.empty())
        view->setImage(Image::named("me_pass_img1"));
    else
        setImageWithURL(view, address, Image::named("me_pass_img1"));
}

// Accepts a field that arrives either as decoded JSON or as JSON text inside a string. Numbers,
// null and unparsable text give an empty Value. Parsed text is returned whatever its kind, so
// callers still have to check for an object or array.
Value parsedJson(const Value& v) {
    if (v.isObject() || v.isArray()) return v;
    if (!v.isString()) return Value();
    auto parsed = Value::parse(v.stringValue());
    return parsed ? *parsed : Value();
}

bool favouriteListContains(const std::string& list, const std::string& uid) {
    // Without this, an empty uid would match the empty item in a list such as "1,,2".
    if (uid.empty()) return false;
    // Whole items are compared, so "12" is not found in "112,123". Spaces around an item count as
    // part of it.
    for (const auto& e : componentsSeparatedBy(list, ","))
        if (e == uid) return true;
    return false;
}

// Integer division drops the fraction of a second, so "1500" becomes second 1. Empty text gives an
// empty string, while text that does not begin with a number is read as 0 and still formatted.
std::string dayOfMillis(const Value& millis, const char* pattern) {
    const std::string text = millis.stringValue();
    if (text.empty()) return "";
    const long long ms = std::atoll(text.c_str());
    return formatDate(Date(ms / 1000), pattern);
}

std::string commentDate(const Value& millis) { return dayOfMillis(millis, "MM月dd日 HH:mm"); }

// Keeps the first three and last four characters: "13812345678" becomes "138****5678". The middle
// is four stars whatever the length.
std::string maskedPhone(const std::string& phone) {
    const size_t n = utf16Length(phone);
    // Below 3 + 4 characters the two kept pieces would overlap, and below 4 the unsigned n - 4
    // would wrap around. Such input becomes stars only, so "12345" gives "*****".
    if (n < 7) return std::string(n, '*');
    return utf16Substring(phone, 0, 3) + "****" + utf16SubstringFrom(phone, n - 4);
}

// Turns the placeholder that imageNamed can return into null, so callers can test for a real
// picture and choose something else.
ImagePtr imageNamedOrNull(const std::string& name) {
    auto image = imageNamed(name);
    return isPlaceholderImage(image) ? nullptr : image;
}

// Tries the name itself first, then one substitute from the table. The substitute is not looked up
// in the table again, so the result is null when neither picture exists.
ImagePtr picture(const std::string& name) {
    if (auto image = imageNamedOrNull(name)) return image;
    static const std::map<std::string, std::string> stand = {
        {"pay_btn2", "pic_zfbzf"},      {"pay_btn3", "pic_wxzf"},
        {"pay_btn5", "kf"},             {"icon_xk", "register_main_mzsm_none"},
        {"icon_xkc", "register_main_mzsm_checked"}, {"x9_btn5", "icon_sctb"},
        {"x9_btn5_1", "icon_sctbc"},    {"x9_btn4", "me_star21"},
        {"x9_btn4_1", "me_star11"},     {"bepay_btn3", "xdzx_main_pic_rlgl"},
        {"x9_btn6", "person_main_pic_bjgrzl"}, {"x9_btn8", "xdzx_main_pic_zlgl"},
        {"f1", "xdzx_main_pic_jxgl"},   {"f2", "xdzx_main_pic_fwgl"},
        {"x9_icon_feiji", "xdzx_main_pic_ddgl"}, {"f17", "person_main_pic_setting"},
        {"pay2_iocn1", "person_main_pic_qd"}, {"pay2_iocn2", "xdzx_main_pic_fwgl"},
        {"pay2_iocn3", "xdzx_main_pic_ddgl"}, {"pay2_textbox_icon2", "wel_checked"},
        {"ke_box_arrow", "icon_more"},  {"me_ico2", "chat_time"},
        {"me_top4", "login_main_logo"},
    };
    auto it = stand.find(name);
    return it == stand.end() ? nullptr : imageNamedOrNull(it->second);
}

void iconButton(const ButtonPtr& button, const std::string& name, const std::string& title, Color color) {
    if (auto image = picture(name)) {
        button->setImage(image);
        // Clears any earlier title, so a reused button does not show text beside its picture.
        button->setTitle(std::nullopt);
        return;
    }
    button->setImage(nullptr);
    // The size counts UTF-8 bytes, not characters: one Chinese character is 3 bytes and gets size
    // 18, two are 6 bytes and get 12, while "OK" gets 18.
    button->titleLabel()->font = Font::system(title.size() > 3 ? 12 : 18);
    button->setTitleColor(color);
    button->setTitle(title);
    button->layoutSubviews();
}

void appendRun(AttributedString& a, const std::string& text, const Font& font, Color color) {
    // Must be read before the text grows, because it is the start of the new run. The run length
    // is counted in UTF-16 units rather than bytes, so two Chinese characters give 2, not 6.
    const size_t at = a.length();
    a.text += text;
    const size_t n = utf16Length(text);
    a.addFont(at, n, font);
    a.addColor(at, n, color);
}

// Reformats a compact day key: "20240305" with "MM-dd" gives "03-05". A key that does not parse
// gives an empty string.
std::string dayKeyAs(const std::string& key, const char* pattern) {
    auto d = parseDate(key, "yyyyMMdd");
    return d ? formatDate(*d, pattern) : std::string();
}

// Returns the scroller and hands the picture back through the reference; driftPicture needs both.
// The bounds are read once, so the host view needs its final size before this call. Interaction is
// off, so the user cannot scroll it by hand.
std::shared_ptr<ScrollView> addDriftingPicture(const ViewPtr& in, ImageViewPtr& picture) {
    const Rect area = in->bounds();
    auto scroller = std::make_shared<ScrollView>(area);
    scroller->scrollEnabled = false;
    scroller->setUserInteractionEnabled(false);
    in->addSubview(scroller);
    // Half as large again as the area, which leaves room to move: an area of 320 by 200 gets a
    // picture of 480 by 300, with 160 and 100 points of travel.
    picture = std::make_shared<ImageView>(Rect{0, 0, area.width() * 1.5, area.height() * 1.5});
    picture->setContentMode(ContentMode::ScaleAspectFill);
    picture->setClipsToBounds(true);
    scroller->addSubview(picture);
    scroller->setContentSize(picture->frame().size);
    return scroller;
}

// Moves one step and returns the leg to pass in next time. With 160 by 100 points of travel from
// the origin, leg 1 reaches (100, 100) in 20 steps, leg 2 climbs to (100, 0), leg 3 runs down to
// (0, 100), and leg 4 climbs to the top, where leg 1 starts again. The edge tests use the offset
// read back after each move.
int driftPicture(plat::ScrollView& sv, const plat::View& picture, int leg) {
    const double maxX = picture.W() - sv.W(), maxY = picture.H() - sv.H();
    plat::Point o = sv.contentOffset();
    switch (leg) {
        case 1:
            sv.setContentOffset({o.x + 5, o.y + 5});
            o = sv.contentOffset();
            // Either edge ends the diagonal, so the shorter travel decides how far it goes.
            if (o.x >= maxX || o.y >= maxY) leg = 2;
            break;
        case 2:
            sv.setContentOffset({o.x, o.y - 5});
            if (sv.contentOffset().y <= 0) leg = 3;
            break;
        case 3:
            sv.setContentOffset({o.x - 5, o.y + 5});
            o = sv.contentOffset();
            if (o.x <= 0 || o.y >= maxY) {
                leg = 4;
                // Leg 4 changes y only, so this fixes the column it climbs along, whatever x leg 3
                // stopped at.
                sv.setContentOffset({1, o.y});
            }
            break;
        case 4:
            sv.setContentOffset({o.x, o.y - 5});
            if (sv.contentOffset().y <= 0) leg = 1;
            break;
        // Any other leg number leaves the picture still and is returned unchanged.
        default:
            break;
    }
    return leg;
}

LabelPtr plainLabel(Rect frame, const std::string& text, double size, Color color, TextAlignment align) {
    auto l = std::make_shared<Label>(frame);
    l->font = Font::system(size);
    l->textColor = color;
    l->textAlignment = align;
    l->setText(text);
    return l;
}

// The radius is fixed at 15, so a frame 30 high gets fully round ends and a taller one keeps
// straight sides.
ButtonPtr roundButton(Rect frame, const std::string& title, Color background) {
    auto b = std::make_shared<Button>(frame);
    b->setBackgroundColor(background);
    b->setTitle(title);
    b->setTitleColor(Color::white());
    b->setBorderColor(Color::white());
    b->setBorderWidth(1.5);
    b->setCornerRadius(15);
    b->setClipsToBounds(true);
    return b;
}

}  // namespace earlier::parts

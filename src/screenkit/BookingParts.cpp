/*
 * Turns split amounts into attributed text and server objects into the cards, rows and picture
 * lists of the booking screens. The amount functions hand their pieces to runsOf(), which joins
 * them and works out where each style applies. The cards read their fields by key and place them
 * at fixed offsets in a 100-point block, with only the widths following the screen. No state is
 * kept between calls.
 */
#include "screenkit/BookingParts.h"

#include "platform/foundation/Text.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/Image.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"

using namespace plat;

namespace booking {

namespace {
// Callers leave location and length at 0, since both are filled in here. They count UTF-16 units,
// not the bytes of the UTF-8 text: "￥300" and ".5" give the runs 0 to 4 and 4 to 6, although "￥"
// alone takes three bytes.
AttributedString runsOf(const std::vector<std::pair<std::string, AttributedString::Run>>& parts) {
    AttributedString a;
    size_t at = 0;
    for (const auto& [text, run] : parts) {
        a.text += text;
        AttributedString::Run r = run;
        r.location = at;
        r.length = utf16Length(text);
        at += r.length;
        a.runs.push_back(r);
    }
    return a;
}
}  // namespace

AttributedString amountText(const SplitAmount& amount, double big, double small, Color color) {
    return runsOf({{"￥" + amount.whole, {0, 0, Font::system(big), color}},
                   {"." + amount.fraction, {0, 0, Font::system(small), color}}});
}

AttributedString totalText(const SplitAmount& amount) {
    return runsOf({{"合计:", {0, 0, Font::system(14), Color::darkGray()}},
                   {"￥" + amount.whole, {0, 0, Font::system(20), priceRed()}},
                   {"." + amount.fraction, {0, 0, Font::system(12), priceRed()}}});
}

AttributedString deductionText(const SplitAmount& amount, Color color) {
    // A price-setting coupon above the sum adds to it: "+￥", never "-￥-".
    const bool adds = !amount.whole.empty() && amount.whole[0] == '-';
    // The minus sign is dropped with substr(1) because the new sign goes before "￥": whole "-20"
    // with fraction "00" reads "+￥20.00", while "20" reads "-￥20.00".
    const std::string shown = adds ? "+￥" + amount.whole.substr(1) : "-￥" + amount.whole;
    return runsOf({{shown, {0, 0, Font::system(14), color}},
                   {"." + amount.fraction, {0, 0, Font::system(11), color}}});
}

LabelPtr makeLabel(Rect frame, const std::string& text, double size, Color color, TextAlignment align) {
    auto l = std::make_shared<Label>(frame);
    l->setText(text);
    l->font = Font::system(size);
    l->textColor = color;
    l->textAlignment = align;
    return l;
}

ViewPtr whiteBlock(Rect frame) {
    auto v = std::make_shared<View>(frame);
    v->setBackgroundColor(Color::white());
    return v;
}

ViewPtr hairline(Rect frame) {
    auto v = std::make_shared<View>(frame);
    v->setBackgroundColor(Color::rgb(220, 220, 220));
    return v;
}

std::optional<SplitAmount> splitOf(const rules::Amount& cents) {
    // Tests whether there is an amount, not its size: a price of 0 cents is still split and shown.
    if (!cents) return std::nullopt;
    return splitCents(*cents);
}

namespace {
// The square picture on the left of a card.
std::shared_ptr<ImageView> cardPicture(const std::string& url) {
    // 80 points high with 10 above and below fills the 100-point card. The picture ends at x 95,
    // and the cards start their text at 105.
    auto picture = std::make_shared<ImageView>(Rect{15, 10, 80, 80});
    picture->setContentMode(ContentMode::ScaleAspectFill);
    // Aspect fill scales the picture past the square on its longer side; without clipping it would
    // run under the text.
    picture->setClipsToBounds(true);
    picture->setBackgroundColor(Color::white(0.9));
    setImageWithURL(picture, url);
    return picture;
}
}  // namespace

namespace {
// "country city" of the parts the server gave; a missing one is left out, never "(null)".
std::string placeText(const Value& country, const Value& city) {
    std::string out;
    for (const Value* part : {&country, &city}) {
        if (part->isNull()) continue;
        const std::string text = part->stringValue();
        if (text.empty()) continue;
        // The blank goes in only between two parts, so a city without a country has none in front,
        // and with both missing the result is empty.
        if (!out.empty()) out += ' ';
        out += text;
    }
    return out;
}
}  // namespace

// With W 320 the place gets (320 - 105) * 0.6 = 129 points, from 105 to 234, and the time the next
// 76, ending 10 short of the edge. The country is read under the key "conntry", spelled just so.
ViewPtr lineCard(const Value& line, double W) {
    auto card = whiteBlock({0, 0, W, 100});
    card->addSubview(cardPicture(line["coverIMG"].stringValue()));
    auto name = makeLabel({105, 10, W - 120, 44}, line["name"].stringValue(), 18, textDark());
    name->numberOfLines = 2;
    card->addSubview(name);
    // The place is the longer of the two: it gets three fifths of the line.
    const double half = (W - 105) * 0.6;
    // The value's run starts where the caption's ends, so a caption can change its length without
    // touching the numbers.
    auto pair = [](const std::string& caption, const std::string& value) {
        AttributedString a;
        a.text = caption + value;
        a.runs.push_back({0, utf16Length(caption), Font::system(14), Color::gray()});
        a.runs.push_back({utf16Length(caption), utf16Length(value), Font::system(14), Color::black()});
        return a;
    };
    auto where = std::make_shared<Label>(Rect{105, 62, half, 24});
    where->setAttributedText(pair("地点：", placeText(line["conntry"], line["city"])));
    card->addSubview(where);
    auto when = std::make_shared<Label>(Rect{105 + half, 62, W - 105 - half - 10, 24});
    when->setAttributedText(pair("时间：", line["day"].stringValue()));
    card->addSubview(when);
    return card;
}

ViewPtr guideCard(const Value& guide, double W, double introSize) {
    auto card = whiteBlock({0, 0, W, 100});
    card->addSubview(cardPicture(guide["icon"].stringValue()));
    // Shares its frame with the place label below: the name is set from the left and the place
    // from the right of the same line.
    card->addSubview(makeLabel({105, 10, W - 120, 22}, guide["realName"].stringValue(), 16, textDark()));
    AttributedString place;
    place.text = "地点：" + placeText(guide["area_country"], guide["area_city"]);
    // 3 is the length of "地点：" in UTF-16 units. A different caption means changing it in both
    // runs; with no place known the second run is simply empty.
    place.runs.push_back({0, 3, Font::system(13), Color::gray()});
    place.runs.push_back({3, utf16Length(place.text) - 3, Font::system(13), Color::black()});
    auto where = std::make_shared<Label>(Rect{105, 10, W - 120, 22});
    where->textAlignment = TextAlignment::Right;
    where->setAttributedText(place);
    card->addSubview(where);
    auto intro = makeLabel({105, 36, W - 120, 56}, guide["present_content"].stringValue(), introSize, Color::gray());
    intro->numberOfLines = 3;
    card->addSubview(intro);
    return card;
}

// Offsets are from the header's top: the first 40 points stay free for the title, then come the
// lines at 46 and 72. The first line stops 125 points short of the right edge, the second 45.
void addEscortLines(View& header, double W, const AttributedString& first) {
    auto sep = std::make_shared<ImageView>(Rect{0, 40, W, 0.5});
    sep->setImage(Image::named("all_main_xx"));
    sep->setBackgroundColor(Color::rgb(220, 220, 220));
    header.addSubview(sep);
    auto firstLine = std::make_shared<Label>(Rect{15, 46, W - 140, 22});
    // On a narrow screen the line shrinks a little rather than losing "必选项".
    firstLine->adjustsFontSizeToFitWidth = true;
    firstLine->minimumScaleFactor = 0.8;
    firstLine->font = Font::system(14);
    firstLine->setAttributedText(first);
    header.addSubview(firstLine);
    header.addSubview(makeLabel({15, 72, W - 60, 20}, "具体是徒步/带车陪游服务根据线路安排而定", 13, Color::gray()));
}

std::vector<std::string> servicePictures(const Value& service) {
    std::vector<std::string> out;
    const std::string img = service["SERVICE_IMG"].stringValue();
    if (img.empty()) return out;
    for (auto& p : componentsSeparatedBy(img, ",")) {
        // Checked before adding, and blank pieces are not counted: ",a, b ,c,d" gives "a", "b" and
        // "c".
        if (out.size() == 3) break;
        if (!trim(p).empty()) out.push_back(trim(p));
    }
    return out;
}

double serviceHeaderHeight(const Value& service, double width) {
    if (service["SERVICE_IMG"].stringValue().empty()) return 60;
    // Three pictures side by side share the width left after 50 points, each 6 to 4 in shape. A
    // list 320 wide gives 90 by 60 and a header of 130.
    const double w = (width - 50) / 3;
    return 70 + w / 6 * 4;
}

}  // namespace booking

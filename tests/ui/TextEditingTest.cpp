// The field's edits against a plain model of the same edits (whole-text
// replacement in UTF-16 units): caret moves, typing in the middle, backspace
// over characters as a reader sees them (outside the basic plane, flags made
// of two letters), pastes, and text set by the program.
#include <gtest/gtest.h>


#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/foundation/Text.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextGeometry.h"

using namespace plat;

namespace {

// UTF-16 units of the character a reader sees before `caret` (the caret's
// reading of characters, over the model's text); a caret inside a surrogate
// pair has half a character before it.
size_t unitsOfCharacterBefore(const std::string& text, size_t caret) {
    const std::u16string u = toUtf16(text);
    if (caret < u.size() && u[caret] >= 0xDC00 && u[caret] <= 0xDFFF && caret > 0 && u[caret - 1] >= 0xD800 &&
        u[caret - 1] <= 0xDBFF)
        return 1;
    const size_t at = utf16Substring(text, 0, caret).size();
    return caret - utf16Length(std::string_view(text).substr(0, textgeom::characterEdge(text, at, false)));
}

}  // namespace

TEST(TextEditingTest, EditsMatchWholeTextReplacement) {
    const std::vector<std::string> keys = {"a", "中", "😀", "é", "\xF0\x9F\x87\xA8", " ", "Z", "文字😀"};
    std::mt19937 rng(77);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    for (int run = 0; run < 40; ++run) {
        auto shared = std::make_shared<TextField>(Rect{0, 0, 200, 40});  // not in a window: edits go straight in
        TextField& field = *shared;
        std::string model;
        size_t caret = 0;
        bool atEnd = true;
        if (run % 5 == 0) {
            model = run % 10 == 0 ? "pre😀set" : std::string("bad\xff" "bytes");
            field.setText(model);
            model = field.text();
            atEnd = true;
        }
        std::string ops;  // what was done, for the message of a failure
        for (int step = 0; step < 300; ++step) {
            size_t len = utf16Length(sanitizeUtf8(model));
            if (atEnd) caret = len;
            caret = std::min(caret, len);  // as the field clamps its selection
            switch (pick(6)) {
                case 0:
                case 1:
                case 2: {
                    const std::string& k = keys[pick(keys.size())];
                    ops += " type@" + std::to_string(caret);
                    ASSERT_TRUE(field.insertText(k));
                    model = utf16Replace(model, {caret, 0}, k);
                    caret += utf16Length(k);
                    break;
                }
                case 3: {
                    ops += " back@" + std::to_string(caret);
                    bool did = field.deleteBackward();
                    if (caret == 0) {
                        EXPECT_FALSE(did);
                        break;
                    }
                    const size_t n = unitsOfCharacterBefore(sanitizeUtf8(model), caret);
                    model = utf16Replace(model, {caret - n, n}, "");
                    caret -= n;
                    break;
                }
                case 4: {  // the caret moves somewhere (a tap in the text)
                    caret = len ? pick(len + 1) : 0;
                    ops += " caret=" + std::to_string(caret);
                    field.setSelectedRange({caret, 0});
                    atEnd = false;
                    continue;
                }
                case 5: {  // a selection replaced by a paste
                    size_t at = len ? pick(len + 1) : 0;
                    size_t n = pick(4);
                    n = std::min(n, len - at);
                    ops += " paste@" + std::to_string(at) + "+" + std::to_string(n);
                    field.setSelectedRange({at, n});
                    ASSERT_TRUE(field.paste("粘贴"));
                    model = utf16Replace(model, {at, n}, "粘贴");
                    caret = at + 2;
                    break;
                }
            }
            atEnd = false;
            model = sanitizeUtf8(model);
            ASSERT_EQ(field.text(), model) << "run " << run << " step " << step << ":" << ops;
            ASSERT_EQ(field.textLength(), utf16Length(model)) << "run " << run << " step " << step;
            ASSERT_EQ(field.selectedRange().location, std::min(caret, utf16Length(model)))
                << "run " << run << " step " << step;
        }
    }
}

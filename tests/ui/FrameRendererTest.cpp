// The kept frame drawn again only where something changed: every kind of
// change a view can show, made in turn to one tree, leaves the frame equal to
// a whole render and reports damage; a change nobody can see reports none.
#include <gtest/gtest.h>

#include <functional>

#include "platform/ui/Alert.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "ui/FrameCompare.h"
#include "ui/UiFixture.h"

namespace plat {
namespace {

using frametest::damagedArea;
using frametest::updatesToWhole;

// Builds one page with a sample of each kind of view the tests change. The views are kept as
// members so that a test can alter one of them between two updates of the same frame.
class FrameRendererTest : public uitest::UiFixture {
protected:
    void SetUp() override {
        // The base fixture is set up first because the page is added to its window at the end.
        UiFixture::SetUp();
        page = View::make(Rect{0, 0, 320, 568});
        page->setBackgroundColor(Color::white());
        card = View::make(Rect{10, 20, 300, 200});
        card->setBackgroundColor(Color::rgb(240, 240, 250));
        label = std::make_shared<Label>(Rect{10, 10, 200, 24});
        label->setText("浙江 · 杭州 Hangzhou");
        picture = std::make_shared<ImageView>(Rect{220, 10, 60, 60});
        picture->setImage(Image::solid(30, 30, 200, 40, 40));
        picture->setContentMode(ContentMode::ScaleAspectFit);
        a = View::make(Rect{10, 100, 80, 80});
        a->setBackgroundColor(Color::rgb(0, 120, 200));
        // b overlaps a by 40 by 60 points (x 50 to 90, y 120 to 180), so changes of order, alpha
        // and visibility show in the pixels. It is added after a and lies on top.
        b = View::make(Rect{50, 120, 80, 80});
        b->setBackgroundColor(Color::rgb(240, 160, 0));
        button = std::make_shared<Button>(Rect{150, 120, 120, 40});
        button->setTitle("预订");
        button->setTitleColor(Color::black());
        for (auto& v : std::vector<ViewPtr>{label, picture, a, b, button}) card->addSubview(v);
        field = std::make_shared<TextField>(Rect{10, 240, 300, 36});
        field->borderStyle = TextBorderStyle::RoundedRect;
        field->placeholder = "请输入手机号";
        list = std::make_shared<ScrollView>(Rect{0, 300, 320, 200});
        list->setClipsToBounds(true);
        // The content is 800 points tall in a view of 200, which leaves room to scroll. Ten rows
        // at a pitch of 80 fill it, each 79 tall, so a one point gap shows between them.
        list->setContentSize({320, 800});
        for (int i = 0; i < 10; ++i) {
            auto row = std::make_shared<Label>(Rect{0, 80.0 * i, 320, 79});
            row->setText("第" + std::to_string(i) + "行");
            row->setBackgroundColor(i % 2 ? Color::white() : Color::rgb(230, 230, 230));
            list->addSubview(row);
        }
        notes = std::make_shared<TextView>(Rect{10, 505, 300, 60});
        // Several short lines, so that the text has content to move when a test scrolls it.
        notes->setText("一行\n两行\n三行\n四行\n五行");
        for (auto& v : std::vector<ViewPtr>{card, field, list, notes}) page->addSubview(v);
        window->addSubview(page);
    }

    ViewPtr page, card, a, b;
    LabelPtr label;
    ImageViewPtr picture;
    std::shared_ptr<Button> button;
    TextFieldPtr field;
    std::shared_ptr<ScrollView> list;
    std::shared_ptr<TextView> notes;
};

TEST_F(FrameRendererTest, EveryKindOfChangeIsDrawnAgainAndMatchesAWholeRender) {
    FrameRenderer frame;
    // The first update has no earlier frame to build on, so the damage must be the whole window:
    // 320 by 568 points at scale 2.
    ASSERT_TRUE(updatesToWhole(frame, *window, 2));
    ASSERT_EQ(frame.damage().size(), 1u);
    EXPECT_EQ(frame.damage()[0], (PixelRect{0, 0, 640, 1136}));

    // The alert and the shape layer live outside the list because the changes capture them by
    // reference, and the alert is used by more than one step.
    auto alert = std::make_shared<AlertView>("提示", "确定删除吗？", nullptr, "取消", std::vector<std::string>{"确定"});
    ShapeLayer dashes;
    dashes.frame = {0, 0, 300, 4};
    dashes.path = {{0, 2}, {300, 2}};
    dashes.strokeColor = Color::gray();
    dashes.dashPattern = {4, 4};
    // The steps build on each other and their order matters: the field gets the caret before text
    // is typed, and the alert is shown before something changes under it. The two list frames end
    // at 390.1 and 390.3 points, which is 780.2 and 780.6 pixels, so the clip edge moves without
    // leaving pixel row 780. An ASSERT inside a step returns only from that lambda, not from the
    // test.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"label text", [&] { label->setText("浙江 · 宁波"); }},
        {"label colour", [&] { label->textColor = Color::rgb(220, 0, 0); }},
        {"label font", [&] { label->font = Font::boldSystem(19); }},
        {"label alignment", [&] { label->textAlignment = TextAlignment::Right; }},
        {"label lines", [&] {
             // Both are set in one step, so the longer text and the second line reach the frame in
             // a single update.
             label->setText("很长很长很长很长很长很长很长很长很长很长很长很长的一句话");
             label->numberOfLines = 2;
         }},
        {"label truncation", [&] { label->lineBreakMode = LineBreakMode::TruncateHead; }},
        {"label highlight", [&] {
             // The colour shows only once the label is highlighted, so both belong to one step;
             // the colour alone might change no pixel.
             label->highlightedTextColor = Color::rgb(0, 160, 0);
             label->highlighted = true;
         }},
        {"label attributed", [&] {
             AttributedString s("¥1200起");
             s.addColor(0, 5, Color::rgb(255, 90, 0)).addFont(0, 5, Font::boldSystem(18));
             label->setAttributedText(s);
         }},
        {"background", [&] { a->setBackgroundColor(Color::rgb(0, 200, 120)); }},
        {"corner radius", [&] { a->setCornerRadius(20); }},
        {"border", [&] {
             b->setBorderWidth(3);
             b->setBorderColor(Color::rgb(90, 0, 90));
         }},
        {"alpha of a parent", [&] { card->setAlpha(0.6); }},
        {"out of a translucent group, as translucent alone", [&] {
             b->removeFromSuperview();
             // b goes from the card's coordinates to the page's: (50, 120) plus the card's origin
             // (10, 20) is (60, 140), the same place on screen. Only the way the translucency
             // arises differs, from the parent's alpha to b's own.
             b->setFrame(b->frame().offsetBy(card->frame().x(), card->frame().y()));
             b->setAlpha(0.6);
             // Placed directly above the card, b still covers it and stays below the field, the
             // list and the notes.
             page->insertSubviewAbove(b, card);
         }},
        {"back into the group", [&] {
             b->removeFromSuperview();
             // The reverse offset brings b back to (50, 120), and adding it last puts it on top of
             // its siblings again.
             b->setFrame(b->frame().offsetBy(-card->frame().x(), -card->frame().y()));
             b->setAlpha(1);
             card->addSubview(b);
         }},
        {"alpha back", [&] { card->setAlpha(1); }},
        {"hidden", [&] { a->setHidden(true); }},
        {"shown", [&] { a->setHidden(false); }},
        {"transform", [&] { b->setTransform(AffineTransform::rotation(0.3)); }},
        {"move", [&] { b->setFrame(b->frame().offsetBy(30, -10)); }},
        {"order", [&] { card->bringSubviewToFront(a); }},
        {"removed", [&] { b->removeFromSuperview(); }},
        {"added", [&] { card->insertSubview(b, 0); }},
        {"picture", [&] { picture->setImage(Image::solid(30, 30, 40, 40, 200)); }},
        {"picture of the same size and place", [&] { picture->setImage(Image::solid(30, 30, 40, 200, 40)); }},
        {"content mode", [&] {
             // Filling a 60 by 60 view with a 30 by 60 picture takes a scale of 2, giving 60 by
             // 120. The picture is then taller than its view, which gives the clipping step that
             // follows something to cut off.
             picture->setImage(Image::solid(30, 60, 40, 200, 40));
             picture->setContentMode(ContentMode::ScaleAspectFill);
         }},
        {"overflow clipped", [&] { picture->setClipsToBounds(true); }},
        {"highlighted picture", [&] {
             picture->highlightedImage = Image::solid(10, 10, 0, 0, 0);
             picture->highlighted = true;
         }},
        {"button background", [&] { button->setBackgroundImage(Image::solid(8, 8, 250, 220, 0)); }},
        {"button pressed", [&] {
             // The image is registered for the highlighted state only, so the button must enter
             // that state for it to be drawn.
             button->setBackgroundImage(Image::solid(8, 8, 120, 100, 0), StateHighlighted);
             button->setHighlighted(true);
         }},
        {"placeholder", [&] { field->placeholder = "请输入密码"; }},
        {"caret", [&] { ASSERT_TRUE(field->becomeFirstResponder()); }},
        {"typed", [&] { field->typeText("138"); }},
        {"caret moved", [&] { field->setSelectedRange({1, 0}); }},
        {"secure", [&] { field->secureTextEntry = true; }},
        {"field colour", [&] { field->textColor = Color::rgb(0, 0, 200); }},
        {"caret gone", [&] { field->resignFirstResponder(); }},
        {"list scrolled", [&] { list->setContentOffset({0, 130}); }},
        {"list resized", [&] { list->setFrame({0, 300, 320, 90.1}); }},
        {"clip edge moved within a pixel", [&] { list->setFrame({0, 300, 320, 90.3}); }},
        {"text scrolled", [&] { notes->setContentOffset({0, 20}); }},
        {"text caret", [&] { ASSERT_TRUE(notes->becomeFirstResponder()); }},
        {"shape", [&] { a->addShapeLayer(dashes); }},
        {"shape gone", [&] { a->removeAllShapeLayers(); }},
        {"alert", [&] { window->showAlert(alert); }},
        {"under the alert", [&] { label->setText("后面"); }},
        {"alert gone", [&] { window->removeAlert(alert.get()); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        // Each change runs against the frame left by the previous one, so an error in an earlier
        // update can also surface in a later step.
        change();
        EXPECT_TRUE(updatesToWhole(frame, *window, 2));
        // Equal pixels are not enough: a step that reports no damage would mean the change had no
        // visible effect or went unnoticed.
        EXPECT_FALSE(frame.damage().empty());
        // However many places change, the list of rectangles must stay within the renderer's
        // limit.
        EXPECT_LE(frame.damage().size(), FrameRenderer::kMaxDamageRects);
    }
}

TEST_F(FrameRendererTest, OnlyTheChangedPartIsDrawnAndNothingWhenNothingChanged) {
    FrameRenderer frame;
    // This draws the starting frame, so that the damage checked below comes from the later changes
    // alone.
    ASSERT_TRUE(updatesToWhole(frame, *window, 2));
    // Setting what is already there, laying out, a display request made and
    // taken back: nothing to draw.
    label->setText(label->text());
    // Each of these calls writes back the value just read, so a setter's call by itself must not
    // count as a change.
    a->setBackgroundColor(a->backgroundColor());
    page->setNeedsLayout();
    ASSERT_TRUE(updatesToWhole(frame, *window, 2));
    EXPECT_TRUE(frame.damage().empty()) << frametest::describe(frame.damage());

    // One small square: its rows, and a pixel of margin above and below.
    a->setBackgroundColor(Color::rgb(10, 10, 10));
    ASSERT_TRUE(updatesToWhole(frame, *window, 2));
    ASSERT_EQ(frame.damage().size(), 1u);
    // a starts at 20 + 100 = 120 points, pixel row 240; with the margin the band runs from row 239
    // for 162 rows. It spans the full 640 pixels although the square is only 160 wide, since
    // damage is counted in whole rows here.
    EXPECT_EQ(frame.damage()[0], (PixelRect{0, (20 + 100) * 2 - 1, 640, 80 * 2 + 2}));

    // A view asking to be drawn again is drawn again, the same pixels.
    picture->setNeedsDisplay();
    ASSERT_TRUE(updatesToWhole(frame, *window, 2));
    // The pixels are unchanged, yet damage is expected: an explicit request counts even when
    // drawing gives the same result.
    EXPECT_EQ(frame.damage().size(), 1u);

    // Two changes far apart: two rectangles, not the band between them.
    a->setBackgroundColor(Color::rgb(20, 20, 20));
    field->placeholder = "另一句";
    ASSERT_TRUE(updatesToWhole(frame, *window, 2));
    EXPECT_EQ(frame.damage().size(), 2u);
    // The square's band is 162 rows and the field's 72 + 2 = 74, so 640 * 236 = 151040 pixels. The
    // bands cover rows 239 to 400 and 479 to 552; one joined rectangle would add the 78 rows
    // between them.
    EXPECT_EQ(damagedArea(frame), 640 * (80 * 2 + 2 + 36 * 2 + 2));

    // A picture freed and a new one made: new pixels even at a reused address.
    for (int i = 0; i < 5; ++i) {
        // The red value runs 0, 40, 80, 120, 160, so every picture differs from the one before. A
        // frame that recognised pictures by address alone could keep old pixels here.
        picture->setImage(Image::solid(30, 30, uint8_t(40 * i), 90, 90));
        ASSERT_TRUE(updatesToWhole(frame, *window, 2));
        EXPECT_FALSE(frame.damage().empty());
    }
    // Nothing in the tree changes after this, so the full damage that follows comes from the
    // invalidation alone.
    frame.invalidate();
    ASSERT_TRUE(updatesToWhole(frame, *window, 2));
    EXPECT_EQ(frame.damage()[0], (PixelRect{0, 0, 640, 1136}));
    // Another scale is another frame.
    ASSERT_TRUE(updatesToWhole(frame, *window, 1));
    // At scale 1 the pixel size equals the size in points, and the frame kept at scale 2 cannot be
    // reused, so everything is drawn again.
    EXPECT_EQ(frame.damage()[0], (PixelRect{0, 0, 320, 568}));
}

}  // namespace
}  // namespace plat

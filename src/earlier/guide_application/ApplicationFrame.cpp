/*
 * Builds the common look of the application's pages and handles their shared behaviour: exclusive
 * options, the bar that slides away on scrolling, and the reaction to a bad field. A page calls
 * buildFrame first, then buildCard, then the builders that add boxes, rows and buttons to the
 * card, and finally fitCard, because each stage uses views made by the one before. The builders
 * attach no tap handlers; they return the controls for the page to connect.
 */
#include "earlier/guide_application/ApplicationFrame.h"

#include "net/SignedInState.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/SystemSound.h"
#include "platform/foundation/Text.h"

#include <algorithm>

using namespace plat;

namespace earlier {

Color applicationBlue() { return Color::rgb(28, 158, 252); }

// Call it after the image has been set, since it looks at the view's present image and does
// nothing when that is a real one. The label takes the view's size at this moment and ignores
// touches, leaving them to whatever lies beneath.
void textIfMissing(const std::shared_ptr<ImageView>& view, const std::string& text, double fontSize, Color ground,
                   Color color) {
    if (!view || (view->image() && !isPlaceholderImage(view->image()))) return;
    view->setBackgroundColor(ground);
    auto l = std::make_shared<Label>(Rect{0, 0, view->W(), view->H()});
    l->font = Font::boldSystem(fontSize);
    l->textColor = color;
    l->textAlignment = TextAlignment::Center;
    l->numberOfLines = 0;
    l->setText(text);
    l->setUserInteractionEnabled(false);
    view->addSubview(l);
}

namespace {

ImagePtr stretched(const std::string& name, double left, double top) {
    // The insets run top, left, bottom, right, so each given value serves two opposite edges and
    // the corners keep their shape when the picture is stretched.
    return imageNamed(name)->withCapInsets({top, left, top, left});
}

AttributedString bluePlaceholder(const std::string& text) {
    AttributedString s(text);
    s.addColor(0, s.length(), applicationBlue());
    return s;
}

}  // namespace

// Returns false and changes nothing when the sender is not one of this group's radios, so a page
// can offer the same tap to several groups in turn. The index is 1-based and 0 means no choice:
// with the second radio chosen, tapping the third gives 3, and tapping the third again clears it
// to 0.
bool OptionGroup::tapped(const ViewPtr& sender) {
    auto b = std::dynamic_pointer_cast<Button>(sender);
    if (!b) return false;
    int position = -1;
    for (size_t i = 0; i < radios.size(); ++i)
        if (radios[i] == b) position = static_cast<int>(i);
    if (position < 0) return false;
    b->setSelected(!b->isSelected());
    if (b->isSelected()) {
        for (auto& other : radios)
            if (other != b) other->setSelected(false);
        index = position + 1;
    } else {
        index = 0;
    }
    return true;
}

// Unlike tapped, this never toggles, so repeating a value keeps it selected. A value outside 1 to
// the number of radios leaves the present choice alone; 0 therefore does not clear the group.
void OptionGroup::choose(int value) {
    if (value < 1 || value > static_cast<int>(radios.size())) return;
    for (size_t i = 0; i < radios.size(); ++i) radios[i]->setSelected(static_cast<int>(i) + 1 == value);
    index = value;
}

void ApplicationPageViewController::buildFrame() {
    auto root = view();
    const double W = root->W(), H = root->H();
    auto background = std::make_shared<ImageView>(Rect{0, 0, W, H});
    background->setImage(imageNamed("login_bj"));
    background->setBackgroundColor(Color::rgb(120, 190, 240));
    root->addSubview(background);

    scrollView = std::make_shared<ScrollView>(Rect{0, 0, W, H});
    scrollView->bounces = false;
    scrollView->showsVerticalScrollIndicator = false;
    scrollView->setDelegate(sharedAs<ScrollViewDelegate>(this));
    root->addSubview(scrollView);

    navView = addNav("申请成为小9", kLeftBack, kNone);
    navView->setBackgroundColor(std::nullopt);
    auto barPicture = std::make_shared<ImageView>(Rect{0, 0, navView->W(), navView->H()});
    barPicture->setImage(imageNamed("pub_bj11"));
    // Index 0 puts the picture behind the bar's title and button, which would otherwise be
    // covered.
    navView->insertSubview(barPicture, 0);
    if (nav_fengexiaLab) nav_fengexiaLab->setAlpha(0);
    // The bar's picture is dark: its title reads in white.
    if (titleLab) titleLab->textColor = Color::white();
    if (nav_leftBtn) nav_leftBtn->setTintColor(Color::white());
    // The bar goes on after the scroll view so that the card passes underneath it.
    root->addSubview(navView);
}

// Needs the bar from buildFrame, below which the card is placed. Returns the y inside the card
// where the first field may go: the icon ends at 10 + 40, and a gap of 20 makes it 70. The card's
// height of 200 is provisional until fitCard runs.
double ApplicationPageViewController::buildCard(const std::string& icon, const std::string& title,
                                                const std::string& subtitle) {
    const double W = view()->W();
    BGimgView = std::make_shared<ImageView>(Rect{10, navView->endY() + 10, W - 20, 200});
    BGimgView->setImage(stretched("bg_mainpart", 30, 30));
    BGimgView->setBackgroundColor(Color::white().withAlpha(0.92));
    BGimgView->setCornerRadius(8);
    BGimgView->setUserInteractionEnabled(true);
    scrollView->addSubview(BGimgView);
    auto iconView = std::make_shared<ImageView>(Rect{10, 10, 40, 40});
    iconView->setImage(imageNamed(icon));
    iconView->setCornerRadius(20);
    iconView->setClipsToBounds(true);
    // The fallback text is the last character of the icon's name. The empty case is tested first
    // because back() on an empty string is undefined.
    textIfMissing(iconView, icon.empty() ? "" : std::string(1, icon.back()), 20, applicationBlue());
    BGimgView->addSubview(iconView);
    auto t = std::make_shared<Label>(Rect{60, 8, BGimgView->W() - 70, 24});
    t->font = Font::boldSystem(20);
    t->textColor = applicationBlue();
    t->setText(title);
    BGimgView->addSubview(t);
    auto s = std::make_shared<Label>(Rect{60, 32, BGimgView->W() - 70, 18});
    s->font = Font::system(12);
    s->textColor = applicationBlue();
    s->setText(subtitle);
    BGimgView->addSubview(s);
    return iconView->endY() + 20;
}

std::shared_ptr<ImageView> ApplicationPageViewController::fieldBox(double y, double height, double x, double width) {
    // A negative width asks for the full row; with x at 10 that leaves a margin of 10 on both
    // sides of the card.
    if (width < 0) width = BGimgView->W() - 20;
    auto box = std::make_shared<ImageView>(Rect{x, y, width, height});
    box->setImage(stretched("pic_input", 35, 35));
    box->setBorderWidth(1);
    box->setBorderColor(applicationBlue().withAlpha(0.5));
    box->setCornerRadius(8);
    box->setBackgroundColor(Color::white());
    box->setUserInteractionEnabled(true);
    BGimgView->addSubview(box);
    return box;
}

TextFieldPtr ApplicationPageViewController::boxField(const std::shared_ptr<ImageView>& box,
                                                     const std::string& placeholder) {
    auto f = std::make_shared<TextField>(Rect{10, 0, box->W() - 15, box->H()});
    f->font = Font::system(14);
    f->textColor = applicationBlue();
    f->placeholder = placeholder;
    f->attributedPlaceholder = bluePlaceholder(placeholder);
    f->clearButtonMode = TextFieldViewMode::WhileEditing;
    f->returnKeyType = ReturnKeyType::Done;
    // As the field's delegate the page receives the Done key in textFieldShouldReturn, which
    // closes the keyboard.
    f->setDelegate(sharedAs<TextFieldDelegate>(this));
    box->addSubview(f);
    return f;
}

// The label is handed back through the reference so that the page can later put the chosen value
// in place of the prompt. Label and arrow take no touches, so a tap anywhere on the row reaches
// the button.
ButtonPtr ApplicationPageViewController::choiceRow(double y, const std::string& prompt, LabelPtr& label) {
    const double w = BGimgView->W() - 20;
    auto row = std::make_shared<Button>(Rect{10, y, w, kBoxHeight});
    row->setBackgroundImage(stretched("pic_input", 35, 35));
    row->setBorderWidth(1);
    row->setBorderColor(applicationBlue().withAlpha(0.5));
    row->setCornerRadius(8);
    row->setBackgroundColor(Color::white());
    label = std::make_shared<Label>(Rect{10, 0, w - 40, kBoxHeight});
    label->font = Font::system(14);
    label->textColor = applicationBlue();
    label->setText(prompt);
    label->setUserInteractionEnabled(false);
    row->addSubview(label);
    auto arrow = std::make_shared<ImageView>(Rect{w - 20, (kBoxHeight - 15) / 2, 8, 15});
    arrow->setImage(imageNamed("ico_inputr"));
    arrow->setUserInteractionEnabled(false);
    textIfMissing(arrow, "›", 16, Color::clear(), applicationBlue());
    row->addSubview(arrow);
    BGimgView->addSubview(row);
    return row;
}

OptionGroup ApplicationPageViewController::optionGroup(double y, const std::string& caption,
                                                       const std::vector<std::string>& labels, int64_t firstTag) {
    OptionGroup g;
    g.firstTag = firstTag;
    // The caption ends at 30 and row i starts at 40 + 50 * i with a height of 40. Three labels
    // give a box of 180, exactly where the third row ends (140 + 40); changing the row spacing
    // means changing this sum too.
    const double rowsHeight = 30 + 50.0 * labels.size();
    g.box = fieldBox(y, rowsHeight);
    auto c = std::make_shared<Label>(Rect{10, 5, g.box->W() - 20, 25});
    c->font = Font::system(14);
    c->textColor = applicationBlue();
    c->setText(caption);
    g.box->addSubview(c);
    for (size_t i = 0; i < labels.size(); ++i) {
        const double rowY = c->endY() + 10 + 50.0 * i;
        auto radio = std::make_shared<Button>(Rect{20, rowY, 40, 40});
        radio->setImage(imageNamed("pic_radio"));
        radio->setImage(imageNamed("pic_radio_check"), StateSelected);
        radio->setTitle("○");
        radio->setTitle("●", StateSelected);
        radio->setTitleColor(applicationBlue());
        // Tags count up from firstTag starting at 0, whereas the group's index starts at 1: the
        // radio tagged firstTag + 2 is choice 3.
        radio->setTag(firstTag + static_cast<int64_t>(i));
        g.box->addSubview(radio);
        g.radios.push_back(radio);
        auto l = std::make_shared<Label>(Rect{radio->endX() + 10, rowY, g.box->W() - radio->endX() - 20, 40});
        l->font = Font::system(14);
        l->textColor = applicationBlue();
        l->setText(labels[i]);
        g.box->addSubview(l);
    }
    return g;
}

ButtonPtr ApplicationPageViewController::yesNoSwitch(const std::shared_ptr<ImageView>& box, const std::string& normal,
                                                     const std::string& selected) {
    // The right edge lies 10 inside the box, and 6 + 38 + 6 centres the switch in a box 50 high.
    auto b = std::make_shared<Button>(Rect{box->W() - 10 - 57, 6, 57, 38});
    b->setBackgroundImage(imageNamed(normal));
    b->setBackgroundImage(imageNamed(selected), StateSelected);
    box->addSubview(b);
    return b;
}

ButtonPtr ApplicationPageViewController::nextButton(double y) {
    auto b = std::make_shared<Button>(Rect{10, y, BGimgView->W() - 20, 50});
    b->setBackgroundImage(stretched("btn_xyb", 35, 35));
    b->setBackgroundColor(applicationBlue());
    b->setCornerRadius(8);
    b->setTitle("下一步");
    b->setTitleColor(Color::white());
    BGimgView->addSubview(b);
    return b;
}

// Call this once the last control is in place, and again if the layout changes. lastView must sit
// directly on the card, because its end is read in the card's coordinates: a button ending at 480
// makes the card 500 high. The card's frame is set before the content size, which is worked out
// from the card's new end.
void ApplicationPageViewController::fitCard(const ViewPtr& lastView) {
    Rect card = BGimgView->frame();
    card.size.height = lastView->endY() + 20;
    BGimgView->setFrame(card);
    scrollView->setContentSize({view()->W(), BGimgView->endY() + 20});
}

double ApplicationPageViewController::bottomOffset() const {
    // Content shorter than the view would give a negative offset, hence the floor of 0: 900 in a
    // view of 600 gives 300, 500 gives 0. The result depends on the content size set by fitCard.
    return std::max(0.0, scrollView->contentSize().height - scrollView->H());
}

// Scrolls to the offset the caller gives before shaking the field; the offset is not derived from
// the field. An empty message skips the alert and leaves only the shake and vibration.
void ApplicationPageViewController::invalidField(const ViewPtr& v, double offsetY, bool animated,
                                                 const std::string& message) {
    scrollView->setContentOffset({0, offsetY}, animated);
    shakeView(v);
    SystemSound::play(SystemSound::kVibrate);
    if (!message.empty()) alertShowWithMsg(message);
}

void ApplicationPageViewController::scrollViewWillBeginDragging(ScrollView& sv) {
    if (&sv != scrollView.get()) return;
    WillBegin = sv.contentOffset().y;
}

// WillBegin is moved along with each event, so the direction is judged against the last position
// and the bar reacts as soon as the finger turns round, not only once it passes the point where
// the drag began.
void ApplicationPageViewController::scrollViewDidScroll(ScrollView& sv) {
    if (&sv != scrollView.get() || !navView) return;
    const double y = sv.contentOffset().y;
    if (y == WillBegin) return;
    const bool back = y < WillBegin;
    WillBegin = y;
    // The block captures shared pointers to the views instead of the page, so it does not depend
    // on the page still existing when it runs.
    auto bar = navView;
    auto title = titleLab;
    auto left = nav_leftBtn;
    View::animate(0.5, [bar, title, left, back] {
        Rect f = bar->frame();
        // Scrolling on pushes the bar up until its lowest 20 points remain: a bar 64 high moves to
        // -44. Its title and button fade out meanwhile, and scrolling back restores all three.
        f.origin.y = back ? 0 : 20 - f.height();
        bar->setFrame(f);
        if (title) title->setAlpha(back ? 1 : 0);
        if (left) left->setAlpha(back ? 1 : 0);
    });
}

bool ApplicationPageViewController::textFieldShouldReturn(TextField& tf) {
    tf.resignFirstResponder();
    return true;
}

void ApplicationPageViewController::tap() { view()->endEditing(true); }

// True means nobody is signed in and the login prompt has been raised, so the caller should stop
// there; false lets it continue.
bool ApplicationPageViewController::needsAccount() {
    if (!net::SignedInState::userField("uid").empty()) return false;
    alertShowLoginMsg();
    return true;
}

}  // namespace earlier

/*
 * Implements the chat kit's small views and the name and avatar helpers they share. The text view
 * keeps its placeholder in the same storage as real input and swaps it in and out when editing
 * begins and ends. The avatar view and the table cell both pass a name through the two helpers,
 * while the cell reports a long press to its delegate and the copyable label opens the shared menu
 * on a tap.
 */
#include "earlier/chat_kit/ChatKitViews.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Pasteboard.h"

using namespace plat;

namespace earlier {

// The placeholder decides what remains visible: a caller that passes the view's current image
// keeps it, and one that passes null gets the default picture.
void imageWithUsername(const std::shared_ptr<ImageView>& view, const std::string&, ImagePtr placeholder) {
    if (!view) return;
    setImageWithURL(view, "", placeholder ? placeholder : imageNamed("chatListCellHead"));
}

void setTextWithUsername(Label& label, const std::string& username) { label.setText(username); }

// ---- IMTextView ----

IMTextView::IMTextView(Rect frame) : TextView(frame) { textColor = contentColor; }

// Observing needs shared_from_this, which works only once a shared_ptr owns the view, so it can't
// happen in the constructor. A view built without create() doesn't swap its placeholder when
// editing begins or ends.
std::shared_ptr<IMTextView> IMTextView::create(Rect frame) {
    auto v = std::make_shared<IMTextView>(frame);
    v->observe();
    return v;
}

void IMTextView::observe() {
    // Owned by the view: the observations end with it.
    std::weak_ptr<IMTextView> weak = std::static_pointer_cast<IMTextView>(shared_from_this());
    auto& center = NotificationCenter::defaultCenter();
    // The notifications can come from other text views too, so each is matched by its sender's
    // address. The cast to View* comes before the one to void* because a base subobject may lie at
    // another address than the whole object. The weak pointer keeps the handlers from owning the
    // view.
    auto mine = [weak](const Notification& n) {
        auto self = weak.lock();
        return self && n.sender.get() == static_cast<void*>(static_cast<View*>(self.get())) ? self : nullptr;
    };
    center.addObserver(shared_from_this(), kTextViewTextDidBeginEditingNotification, [mine](const Notification& n) {
        if (auto self = mine(n)) self->startEditing();
    });
    center.addObserver(shared_from_this(), kTextViewTextDidEndEditingNotification, [mine](const Notification& n) {
        if (auto self = mine(n)) self->finishEditing();
    });
}

void IMTextView::setTextColor(Color c) {
    // contentColor remembers the colour, so it can return after the placeholder's colour has been
    // in use.
    textColor = c;
    contentColor = c;
}

bool IMTextView::showsPlaceholder() const {
    // Text and colour must both match: a user who types the very words of the placeholder does so
    // in contentColor, and that still counts as content.
    return TextView::text() == placeholder_ && textColor && *textColor == placeholderColor_;
}

std::string IMTextView::text() const { return showsPlaceholder() ? std::string() : TextView::text(); }

void IMTextView::setText(const std::string& t) {
    // An empty text leaves whatever the view shows, its placeholder or earlier text.
    if (t.empty()) return;
    textColor = contentColor;
    TextView::setText(t);
}

void IMTextView::setPlaceholder(const std::string& p) {
    // A placeholder already showing goes before the new one is put in.
    if (showsPlaceholder()) TextView::setText("");
    placeholder_ = p;
    // Puts the new placeholder in when no content is left, and otherwise keeps the content as it
    // is.
    finishEditing();
}

void IMTextView::startEditing() {
    editing = true;
    if (showsPlaceholder()) {
        textColor = contentColor;
        TextView::setText("");
    }
}

void IMTextView::finishEditing() {
    editing = false;
    // Reads the stored text through TextView, because this class's own text() already hides the
    // placeholder.
    if (!TextView::text().empty() && !showsPlaceholder()) {
        textColor = contentColor;
    } else {
        textColor = placeholderColor_;
        TextView::setText(placeholder_);
    }
}

// ---- IMRemarkImageView ----

IMRemarkImageView::IMRemarkImageView(Rect frame) : View(frame) {
    // The margin is a sixth of the height. A 60 by 60 frame gives e = 10, a picture at (5, 10) of
    // 50 by 50, and a band over its lowest third, from about 33.3 down.
    const double w = frame.width(), h = frame.height(), e = h / 6;
    imageView = std::make_shared<ImageView>(Rect{e / 2, e, w - e, h - e});
    imageView->setClipsToBounds(true);
    imageView->setCornerRadius(5);
    addSubview(imageView);
    const double ih = imageView->H();
    remarkLabel = std::make_shared<Label>(Rect{0, ih * 2 / 3, imageView->W(), ih / 3});
    remarkLabel->setClipsToBounds(true);
    remarkLabel->numberOfLines = 0;
    remarkLabel->textAlignment = TextAlignment::Center;
    remarkLabel->font = Font::system(10);
    remarkLabel->textColor = Color::white();
    remarkLabel->setBackgroundColor(Color::white(0.3, 0.5));
    // Being a child of the clipped picture, the band is cut to the same rounded corners.
    imageView->addSubview(remarkLabel);
}

void IMRemarkImageView::setRemark(const std::string& remark) {
    remark_ = remark;
    setTextWithUsername(*remarkLabel, remark);
    // Passing null puts the default picture back into the image view, so a picture of one's own
    // has to be set after the remark.
    imageWithUsername(imageView, remark, nullptr);
}

void IMRemarkImageView::setImage(ImagePtr image) {
    image_ = image;
    imageView->setImage(image);
}

// ---- BaseTableViewCell ----

BaseTableViewCell::BaseTableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier)) {
    // Has no width yet; layoutSubviews stretches it once the cell's size is known.
    bottomLineView = std::make_shared<View>(Rect{0, 0, 0, 1});
    bottomLineView->setBackgroundColor(Color::rgb(207, 210, 213, 0.7));
    contentView()->addSubview(bottomLineView);
    textLabel()->setBackgroundColor(Color::clear());
    auto press = std::make_shared<LongPressGestureRecognizer>();
    press->addTarget(this, &BaseTableViewCell::headerLongPress);
    addGestureRecognizer(press);
}

void BaseTableViewCell::layoutSubviews() {
    // The base layout runs first, because the label keeps the y, width and height it finds and
    // only its x is moved, to 10 + 34 + 10 = 54.
    TableViewCell::layoutSubviews();
    auto image = imageView();
    image->setFrame({10, 8, 34, 34});
    auto label = textLabel();
    label->setFrame({image->endX() + 10, label->Y(), label->W(), label->H()});
    auto content = contentView();
    bottomLineView->setFrame({0, content->H() - 1, content->W(), 1});
}

void BaseTableViewCell::headerLongPress(const GestureRecognizerPtr& recogniser) {
    // A long press passes through several states; reacting to Began alone gives one report for
    // each press.
    if (!recogniser || recogniser->state() != GestureRecognizer::State::Began) return;
    auto d = delegate.lock();
    // A cell that was given no index path stays silent, since the delegate could not tell which
    // row was meant.
    if (d && indexPath) d->cellImageViewLongPressAtIndexPath(*indexPath);
}

void BaseTableViewCell::setUsername(const std::string& username) {
    username_ = username;
    setTextWithUsername(*textLabel(), username);
    // Hands the present image back as the placeholder, so changing the name keeps the avatar, and
    // the default appears only when there was none.
    imageWithUsername(imageView(), username, imageView()->image());
}

// ---- XLabel ----

XLabel::XLabel(Rect frame) : Label(frame) { attachTapHandler(); }

void XLabel::attachTapHandler() {
    setUserInteractionEnabled(true);
    auto tap = std::make_shared<TapGestureRecognizer>();
    tap->addTarget(this, &XLabel::handleTap);
    addGestureRecognizer(tap);
}

bool XLabel::canPerformAction(std::string_view action, const ViewPtr&) const { return action == "copy:"; }

void XLabel::copy() { Pasteboard::general().setString(text()); }

void XLabel::handleTap() {
    // The menu acts for the first responder, so the label takes that role before the menu is
    // shown.
    becomeFirstResponder();
    auto parent = superview();
    if (!parent) return;
    // The menu is shared and can outlast the label, so its item holds the label weakly.
    std::weak_ptr<XLabel> weak = std::static_pointer_cast<XLabel>(shared_from_this());
    auto& menu = MenuController::sharedMenuController();
    menu.setMenuItems({std::make_shared<MenuItem>("复制", [weak] {
        if (auto self = weak.lock()) self->copy();
    })});
    // frame() is in the superview's coordinates, which is why the parent goes along and a label
    // without one returns early.
    menu.setTargetRect(frame(), parent);
    menu.setMenuVisible(true, true);
}

// ---- BaseViewController ----

void BaseViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    edgesForExtendedLayout = RectEdgeNone;
}

}  // namespace earlier

/*
 * Builds, fills and lays out the rows of a chat: a base cell with avatar and name, a message cell
 * that adds the bubble and the sending state, and a plain time row. Subviews are made once, from
 * the model given at creation; setMessageModel then fills them and layoutSubviews places them for
 * the model now shown. Side and bubble type are thus fixed when a cell is built, so it may be
 * reused only for messages with the same cellIdentifierForMessageModel. Taps on the avatar and the
 * retry button leave the cell as router events.
 */
#include "chat/IMChatViewCell.h"

#include <cmath>

#include "platform/foundation/UserDefaults.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "rules/ChatRecords.h"

using namespace plat;

namespace {
constexpr double kHeadSize = 40;
// Stands in for the row's width while the cell has no bounds yet.
constexpr double kRowWidth = 320;
}  // namespace

// Only keeps the model. The subviews wait for build(), because a call made in a base constructor
// can't reach a derived class's setupSubviewsForMessageModel.
IMChatViewBaseCell::IMChatViewBaseCell(const MessageModelPtr& model, const std::string& reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Default, reuseIdentifier), initialModel_(model) {
    selectionStyle = TableViewCellSelectionStyle::None;
    setBackgroundColor(Color::clear());
}

void IMChatViewBaseCell::build() {
    if (built_) return;
    // Set before the work starts, so a nested call, such as one from a layout pass, returns at
    // once and doesn't make the parts twice.
    built_ = true;
    ensureParts();
    auto content = contentView();
    content->setBackgroundColor(Color::clear());
    bool own = initialModel_ && initialModel_->isSender;
    double w = bounds().width() > 0 ? bounds().width() : kRowWidth;
    // An own avatar sits 5 points from the right edge: in a row of 320 it starts at 320 - 45 = 275
    // and is 40 wide.
    headImageView = std::make_shared<ImageView>(Rect{own ? w - 45 : 5, 8, kHeadSize, kHeadSize});
    headImageView->setUserInteractionEnabled(true);
    headImageView->setBackgroundColor(Color::clear());
    auto tap = std::make_shared<TapGestureRecognizer>();
    // Captures the plain pointer: the cell owns the image view and with it the recognizer, so a
    // shared pointer here would form a cycle and keep the cell alive.
    tap->addTarget([this](const GestureRecognizerPtr&) { headImagePressed(); });
    headImageView->addGestureRecognizer(tap);
    content->addSubview(headImageView);
    nameLabel = std::make_shared<Label>();
    nameLabel->setBackgroundColor(Color::clear());
    nameLabel->textColor = Color::gray();
    nameLabel->textAlignment = TextAlignment::Left;
    nameLabel->font = Font::system(12);
    content->addSubview(nameLabel);
    // Comes last, since the message cell's version styles the avatar and needs it to exist.
    setupSubviewsForMessageModel(initialModel_);
}

// Gives the avatar only a provisional place; layoutSubviews sets the final one from the real
// bounds and the current model.
void IMChatViewBaseCell::setupSubviewsForMessageModel(const MessageModelPtr& model) {
    double w = bounds().width() > 0 ? bounds().width() : kRowWidth;
    bool own = model && model->isSender;
    headImageView->setFrame({own ? w - 45 : 0, 8, kHeadSize, kHeadSize});
}

void IMChatViewBaseCell::setMessageModel(const MessageModelPtr& model) {
    // The parts may not exist yet when a cell gets its first model. A null model is stored too,
    // but the views then keep what they showed.
    build();
    messageModel = model;
    if (!model) return;
    nameLabel->setHidden(model->messageType == 0);
    setImageWithURL(headImageView, model->headImageURL, imageNamed("chatListCellHead"));
}

void IMChatViewBaseCell::headImagePressed() {
    routerEventWithName(this, kRouterEventChatHeadImageTapEventName, {messageModel, {}, {}, {}});
}

void IMChatViewBaseCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    // A layout pass can come before a model has been set, and the frames below need the parts.
    build();
    bool own = messageModel && messageModel->isSender;
    Rect h = headImageView->frame();
    double w = bounds().width();
    headImageView->setFrame({own ? w - h.width() - 5 : 5, h.y(), h.width(), h.height()});
    // Only the fitted height is used; the width is fixed at 180. With the avatar 40 wide, the name
    // starts at x = 55.
    nameLabel->sizeToFit();
    nameLabel->setFrame({h.width() + 15, h.y(), 180, nameLabel->H()});
}

// ---------------------------------------------------------------- message cell

std::shared_ptr<IMChatViewCell> IMChatViewCell::initWithMessageModel(const MessageModelPtr& model,
                                                                     const std::string& reuseIdentifier) {
    auto cell = std::make_shared<IMChatViewCell>(model, reuseIdentifier);
    cell->build();
    return cell;
}

void IMChatViewCell::setupSubviewsForMessageModel(const MessageModelPtr& model) {
    IMChatViewBaseCell::setupSubviewsForMessageModel(model);
    // These parts exist only in a cell built for an own message. layoutSubviews uses them
    // unchecked for such a message, so a cell built for the other side must not be given one.
    if (model && model->isSender) {
        // A holder 20 points high in which the retry button, the spinner and the read label lie on
        // top of each other; layoutSubviews picks which of them shows.
        activityView = std::make_shared<View>(Rect{0, 0, 20, 20});
        activityView->setHidden(true);
        contentView()->addSubview(activityView);
        retryButton = std::make_shared<Button>(Rect{0, 0, 20, 20});
        retryButton->setBackgroundImage(imageNamed("messageSendFail.png"));
        retryButton->accessibilityIdentifier = "retry";
        retryButton->addTarget(this, &IMChatViewCell::retryButtonPressed, TouchUpInside);
        activityView->addSubview(retryButton);
        // Grey spokes: a white spinner vanishes on the chat's grey background.
        activtiy = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
        activtiy->setFrame({0, 0, 20, 20});
        activtiy->setBackgroundColor(Color::clear());
        activityView->addSubview(activtiy);
        hasRead = std::make_shared<Label>(Rect{0, 0, 20, 20});
        hasRead->setText("已读");
        hasRead->textAlignment = TextAlignment::Center;
        hasRead->font = Font::system(12);
        // The fitted width matters later: layoutSubviews widens the holder to it when the label is
        // shown.
        hasRead->sizeToFit();
        activityView->addSubview(hasRead);
    }
    if (model) {
        bubbleView = bubbleViewForMessageModel(*model);
        if (bubbleView) contentView()->addSubview(bubbleView);
    }
    headImageView->setBorderWidth(1.5);
    headImageView->setBorderColor(Color::rgb(30, 130, 222));
    // Needed for the round avatar: the image is cut to the corner radius set below, half the
    // height, so 20 for a 40-point square.
    headImageView->setClipsToBounds(true);
    headImageView->setContentMode(ContentMode::ScaleAspectFill);
    headImageView->setCornerRadius(headImageView->H() / 2);
}

// Names what the build fixes, the side and the bubble type, so an own message of type 1 gives
// "MessageCellSenderText". A type without a case gets the bare name, and its cell has no bubble. A
// new bubble type needs a case here, in bubbleViewForMessageModel and in
// bubbleViewHeightForMessageModel.
std::string IMChatViewCell::cellIdentifierForMessageModel(const MessageModel& model) {
    std::string id = std::string("MessageCell") + (model.isSender ? "Sender" : "Receiver");
    switch (model.type) {
        case 1: return id + "Text";
        case 2: return id + "Image";
        case 3: return id + "Video";
        case 4: return id + "Location";
        case 5: return id + "Audio";
        default: return id;
    }
}

std::shared_ptr<IMChatBaseBubbleView> IMChatViewCell::bubbleViewForMessageModel(const MessageModel& model) {
    switch (model.type) {
        case 1: return std::make_shared<IMChatTextBubbleView>();
        case 2: return std::make_shared<IMChatImageBubbleView>();
        case 3: return std::make_shared<IMChatVideoBubbleView>();
        case 4: return std::make_shared<IMChatLocationBubbleView>();
        case 5: return std::make_shared<IMChatAudioBubbleView>();
        default: return nullptr;
    }
}

double IMChatViewCell::bubbleViewHeightForMessageModel(const MessageModel& model) {
    switch (model.type) {
        case 1: return IMChatTextBubbleView::heightForBubbleWithObject(model);
        // Type 3 has a bubble class of its own but takes its height from the image bubble.
        case 2:
        case 3: return IMChatImageBubbleView::heightForBubbleWithObject(model);
        case 4: return IMChatLocationBubbleView::heightForBubbleWithObject(model);
        case 5: return IMChatAudioBubbleView::heightForBubbleWithObject(model);
        default: return 40;
    }
}

// The taller of the avatar part and the bubble part, plus 8. A bubble height of 100.6 gives 100 +
// 25 + 8 = 133. With a height of 40 the bubble part is 65: an own row is then 73, while a
// partner's row with a messageType other than 0 is 70 + 8 = 78. The 25 equals the y at which
// layoutSubviews puts a bubble under the name.
double IMChatViewCell::tableViewHeightForRowWithObject(const MessageModel& model) {
    double head = (!model.isSender && model.messageType != 0) ? 70 : 50;
    double bubble = std::floor(bubbleViewHeightForMessageModel(model)) + 25;
    return std::max(head, bubble) + 8;
}

void IMChatViewCell::setMessageModel(const MessageModelPtr& model) {
    // Runs first because it builds the parts and loads headImageURL; the avatar choice below may
    // then replace that picture.
    IMChatViewBaseCell::setMessageModel(model);
    if (!model) return;
    // Avatar: a service account's picture, the user's own icon, or the
    // partner's newest message's icon.
    int service = chatrecords::serviceAccountIndex(model->username);
    std::string icon;
    bool haveIcon = false;
    if (service >= 0) {
        // The index counts from 0 and the pictures from 1, so index 0 shows "chat_user1".
        headImageView->setImage(imageNamed("chat_user" + std::to_string(service + 1)));
        headImageView->setBorderColor(Color::lightGray());
    } else if (model->isSender) {
        icon = UserDefaults::standard().objectForKey("user")["icon"].stringValue();
        haveIcon = true;
    } else if (model->conversation) {
        if (auto latest = model->conversation->latestMessageFrom(model->conversation->chatter()))
            icon = latest->ext["user"]["icon"].stringValue();
        haveIcon = true;
    }
    // The flag tells an icon that was looked up and found empty, which gets the default picture,
    // from one not looked up at all, where the picture set earlier stays.
    if (haveIcon) {
        if (icon.empty()) headImageView->setImage(imageNamed("me_pass_img1"));
        else setImageWithURL(headImageView, icon);
    }
    // For messageType 0 the base class has already hidden the label, so its text is left alone.
    if (model->messageType != 0) {
        nameLabel->setText(model->nickName);
        nameLabel->setHidden(model->isSender);
    }
    if (bubbleView) {
        // The model goes in before the fitting, since the bubble's size depends on its content;
        // layoutSubviews takes that size over unchanged.
        bubbleView->setModel(model);
        bubbleView->sizeToFit();
    }
    setNeedsLayout();
}

void IMChatViewCell::retryButtonPressed() {
    ChatEventInfo info;
    info.message = messageModel;
    // The event also carries the cell. shared_from_this() requires that the cell is owned by a
    // shared pointer, as initWithMessageModel makes it.
    info.cell = std::dynamic_pointer_cast<IMChatViewCell>(shared_from_this());
    routerEventWithName(this, kResendButtonTapEventName, info);
}

void IMChatViewCell::layoutSubviews() {
    IMChatViewBaseCell::layoutSubviews();
    if (!messageModel) return;
    Rect h = headImageView->frame();
    if (!bubbleView) return;
    Rect b = bubbleView->frame();
    if (!messageModel->isSender) {
        // A partner's bubble starts level with the avatar when messageType is 0, and otherwise at
        // 25, leaving room for the name above it.
        bubbleView->setFrame({50, messageModel->messageType == 0 ? h.y() : 25, b.width(), b.height()});
        return;
    }
    // Hidden at the start of each pass, so only the read case below shows it and a reused cell
    // doesn't keep the label of its last message.
    hasRead->setHidden(true);
    // Status 0 and 3 offer the retry button, 1 shows the spinner, and 2 shows the read label once
    // the message is acknowledged as read, or else hides the holder. Any other status leaves
    // button, spinner and holder as they were.
    switch (messageModel->status()) {
        case 0:
        case 3:
            activityView->setHidden(false);
            activtiy->stopAnimating();
            activtiy->setHidden(true);
            retryButton->setHidden(false);
            break;
        case 1:
            activityView->setHidden(false);
            activtiy->setHidden(false);
            activtiy->startAnimating();
            retryButton->setHidden(true);
            break;
        case 2:
            activtiy->stopAnimating();
            activtiy->setHidden(true);
            retryButton->setHidden(true);
            if (messageModel->message && messageModel->message->isReadAcked) {
                activityView->setHidden(false);
                hasRead->setHidden(false);
            } else {
                activityView->setHidden(true);
            }
            break;
        default: break;
    }
    // Laid out from right to left. With the avatar at x = 275 and y = 8, a bubble of 100 by 40
    // lands at x = 170; a holder 20 wide then goes to x = 145 and y = 8 + (40 - 20) / 2 = 18,
    // centred on the bubble.
    bubbleView->setFrame({h.x() - b.width() - 5, h.y(), b.width(), b.height()});
    double holderW = hasRead->isHidden() ? 20 : hasRead->W();
    // Read again after the move, because the holder is placed against the bubble's new frame.
    Rect nb = bubbleView->frame();
    activityView->setFrame({nb.x() - holderW - 5, nb.y() + (nb.height() - 20) / 2, holderW, 20});
}

// ---------------------------------------------------------------- time cell

IMChatTimeCell::IMChatTimeCell(const std::string& reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Default, reuseIdentifier) {
    selectionStyle = TableViewCellSelectionStyle::None;
    setBackgroundColor(Color::clear());
}

// Sets the label's whole style along with the text, so a new or reused cell needs no separate
// set-up before it is shown.
void IMChatTimeCell::setTimeText(const std::string& text) {
    auto l = textLabel();
    l->setBackgroundColor(Color::clear());
    l->textAlignment = TextAlignment::Center;
    l->font = Font::system(14);
    l->textColor = Color::gray();
    l->setText(text);
}

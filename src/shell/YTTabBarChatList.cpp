// Pane 2 of the root screen: the conversation list with its system-notice
// row, opening a chat, deleting a conversation and pull-to-refresh.

#include <algorithm>

#include "account/YTNoticeViewController.h"
#include "rules/ChatRecords.h"
#include "chat/ChatViewController.h"
#include "chat/YTChatWithTableViewCell.h"
#include "net/SignedInState.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Alert.h"
#include "shell/YTTabBarViewController.h"

using namespace plat;

namespace {

// Views the list adds to a row, found again when the row is reused.
constexpr int64_t kRowLineTag = 7001;
constexpr int64_t kRowMarkTag = 7002;
constexpr int64_t kRowNameTag = 7003;
constexpr int64_t kRowBadgeTag = 7004;

const Color kListGrey = Color::rgb(230, 230, 230);
const Color kLineGrey = Color::rgb(190, 190, 190);
const Color kDateGrey = Color::rgb(150, 150, 150);
const Color kPreviewGrey = Color::rgb(180, 180, 180);
const Color kNameRed = Color::rgb(245, 109, 90);
const Color kAvatarBlue = Color::rgb(30, 130, 222);

template <class T>
std::shared_ptr<T> rowPart(const ViewPtr& content, int64_t tag, Rect frame) {
    if (auto existing = content->viewWithTagAs<T>(tag)) {
        existing->setFrame(frame);
        existing->setHidden(false);
        return existing;
    }
    auto v = std::make_shared<T>(frame);
    v->setTag(tag);
    content->addSubview(v);
    return v;
}

// The red unread mark with its count, 15 by 15, 10 points left of the
// picture's right edge and 5 points above its top.
ImageViewPtr unreadMark(const ImageViewPtr& mark, const View& picture, int count) {
    mark->setFrame({picture.endX() - 10, picture.Y() - 5, 15, 15});
    mark->setImage(imageNamed("d1"));
    LabelPtr label;
    for (auto& s : mark->subviews())
        if ((label = std::dynamic_pointer_cast<Label>(s))) break;
    if (!label) {
        label = std::make_shared<Label>(Rect{0, 0, 15, 15});
        mark->addSubview(label);
    }
    label->font = Font::system(10);
    label->textColor = Color::white();
    label->textAlignment = TextAlignment::Center;
    label->setText(format("%lu", static_cast<unsigned long>(count)));
    return mark;
}

std::string monthDay(long long milliseconds) { return formatDate(static_cast<double>(milliseconds / 1000), "MM-dd"); }

}  // namespace

// ---- making the list ----

void YTTabBarViewController::ChatView() {
    const double W = view()->bounds().width();
    const double paneTop = navView->endY();
    const double paneH = view()->bounds().height() - paneTop - kTabBarHeight;
    chatTableView = std::make_shared<TableView>(Rect{W * 2, paneTop, W, paneH}, TableViewStyle::Plain);
    chatTableView->setSeparatorStyle(TableViewCellSeparatorStyle::None);
    chatTableView->setBackgroundColor(kListGrey);
    YTChatWithTableViewCell::registerNib();
    chatTableView->registerClass(YTChatWithTableViewCell::kReuseIdentifier,
                                 [] { return YTChatWithTableViewCell::loadFromNib(); });
    chatTableView->setDataSource(sharedAs<TableViewDataSource>(this));
    chatTableView->setDelegate(sharedAs<TableViewDelegate>(this));
    refreshHeaderView = std::make_shared<RefreshHeaderView>(W);
    refreshHeaderView->delegate = sharedAs<RefreshHeaderDelegate>(this);
    chatTableView->addSubview(refreshHeaderView);
    scrollView->addSubview(chatTableView);
}

// ---- rows ----

int YTTabBarViewController::numberOfRowsInSection(TableView& tv, int) {
    return &tv == chatTableView.get() ? static_cast<int>(chatarray.size()) : 0;
}

std::optional<double> YTTabBarViewController::heightForRowAtIndexPath(TableView& tv, const IndexPath&) {
    static const double nibHeight = YTChatWithTableViewCell::loadFromNib()->H();
    return nibHeight;
}

TableViewCellPtr YTTabBarViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<YTChatWithTableViewCell>(
        tv.dequeueReusableCellWithIdentifier(YTChatWithTableViewCell::kReuseIdentifier, indexPath));
    if (!cell) cell = YTChatWithTableViewCell::loadFromNib();
    if (indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= chatarray.size()) return cell;
    cell->setBackgroundColor(Color::white());
    auto content = cell->contentView();
    const double W = tv.bounds().width();
    const double cellH = cell->H();

    auto line = rowPart<View>(content, kRowLineTag, {10, cellH - 0.5, W - 10, 0.5});
    line->setBackgroundColor(kLineGrey);
    line->setHidden(static_cast<size_t>(indexPath.row) + 1 == chatarray.size());

    bool hasLongPress = false;
    for (auto& g : cell->gestureRecognizers())
        if (std::dynamic_pointer_cast<LongPressGestureRecognizer>(g)) hasLongPress = true;
    if (!hasLongPress) {
        auto press = std::make_shared<LongPressGestureRecognizer>();
        press->minimumPressDuration = 1;
        press->addTarget(this, &YTTabBarViewController::longPressToDo);
        cell->addGestureRecognizer(press);
    }

    const auto& conversation = chatarray[indexPath.row];
    auto photo = cell->photoImgView.lock();
    auto nickName = cell->nickNameLab.lock();
    auto preview = cell->xiaoxiLab.lock();
    auto date = cell->dateLab.lock();
    if (!photo || !nickName || !preview || !date) return cell;

    photo->setCornerRadius(photo->H() / 2);
    photo->setClipsToBounds(true);
    photo->setContentMode(ContentMode::ScaleAspectFill);
    photo->setBorderWidth(1.5);
    photo->setBorderColor(kAvatarBlue);

    auto mark = rowPart<ImageView>(content, kRowMarkTag, {});
    const int unread = conversation->unreadMessagesCount();
    if (unread > 0)
        unreadMark(mark, *photo, unread);
    else
        mark->setHidden(true);

    nickName->setText("");
    auto name = rowPart<Label>(content, kRowNameTag, nickName->frame());
    name->font = Font::system(15);
    name->textColor = kNameRed;
    auto badge = rowPart<ImageView>(content, kRowBadgeTag, {name->endX(), name->Y() + 3, 26, 13});
    badge->setImage(nullptr);

    const auto services = ServiceChatAccountList();
    const auto service = std::find(services.begin(), services.end(), conversation->chatter());
    auto latest = conversation->latestMessage();
    if (service != services.end()) {
        const auto entry = service - services.begin();
        setImageWithURL(photo, "", imageNamed(format("chat_user%ld", static_cast<long>(entry + 1))));
        photo->setBorderColor(Color::lightGray());
        name->setText("云途星球客服");
        const Size fit = labelAutoCalculateRectWith(name->text(), name->font, {1000, name->H()});
        name->setFrame({name->X(), name->Y(), fit.width, name->H()});
        badge->setFrame({name->endX(), name->Y() + 3, 26, 13});
        badge->setContentMode(ContentMode::ScaleAspectFill);
        badge->setImage(imageNamed("kf"));
    } else {
        name->textColor = Color::black();
        // The partner by the chat title's own rule, so both name the same person.
        const Value partner = chatrecords::partnerRecord(conversation);
        const std::string icon = partner["icon"].stringValue();
        setImageWithURL(photo, icon, imageNamed("me_pass_img1"));
        name->setText(partner["realName"].stringValue());
        const Size fit = labelAutoCalculateRectWith(name->text(), Font::boldSystem(15), {140, name->H()});
        name->setFrame({name->X(), name->Y(), std::min(fit.width, 140.0), std::min(fit.height, name->H())});
        if (partner["accType"].intValue() == 1) {
            badge->setFrame({name->endX() + 3, name->Y() + 3, 26, 13});
            badge->setImage(imageNamed("chat_99"));
        }
    }

    date->textAlignment = TextAlignment::Right;
    date->textColor = kDateGrey;
    date->setText(latest ? monthDay(latest->timestamp) : "");

    preview->font = Font::system(14);
    preview->textColor = kPreviewGrey;
    std::string text;
    if (latest) {
        switch (latest->kind()) {
            case BodyKind::Text: text = latest->firstBody()->text; break;
            case BodyKind::Voice: text = "[语音]"; break;
            case BodyKind::Image: text = "[图片]"; break;
            default: break;
        }
    }
    preview->setText(text);
    return cell;
}

// ---- opening a chat ----

void YTTabBarViewController::didSelectRowAtIndexPath(TableView& tv, const IndexPath& indexPath) {
    tv.deselectRowAtIndexPath(indexPath, true);
    if (&tv != chatTableView.get() || indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= chatarray.size())
        return;
    // One chat per tap: the list is touchable again after the next rebuild.
    chatTableView->setUserInteractionEnabled(false);
    pushScreen(ChatViewController::initWithChatter(chatarray[indexPath.row]->chatter(), false));
}

// ---- deleting a conversation ----

void YTTabBarViewController::longPressToDo(GestureRecognizerPtr sender) {
    if (!sender || sender->state() != GestureRecognizer::State::Began) return;
    auto ip = chatTableView->indexPathForRowAtPoint(sender->locationInView(chatTableView));
    if (!ip || ip->row < 0 || static_cast<size_t>(ip->row) >= chatarray.size()) return;
    myIndexPath = ip;
    deleteChatter = chatarray[ip->row]->chatter();
    auto alert = std::make_shared<AlertView>("提示", "确定删除该会话吗？", sharedAs<AlertViewDelegate>(this), "取消",
                                             std::vector<std::string>{"确定"});
    alert->setTag(kDeleteAlertTag);
    alert->show();
}

// ---- pull to refresh ----

void YTTabBarViewController::scrollViewDidScroll(ScrollView& sv) {
    if (&sv == myScrollView.get() && index_tab == 3) tintMyBar();
    if (&sv == chatTableView.get() && refreshHeaderView) refreshHeaderView->scrollViewDidScroll(sv);
}

void YTTabBarViewController::scrollViewDidEndDragging(ScrollView& sv, bool) {
    if (&sv == chatTableView.get() && refreshHeaderView) refreshHeaderView->scrollViewDidEndDragging(sv);
}

void YTTabBarViewController::refreshViewDidLoading(RefreshHeaderView& header) {
    ChatManager();
    std::weak_ptr<ViewController> weak = weak_from_this();
    RunLoop::main().after(0.01, [weak, this] {
        if (weak.lock() && refreshHeaderView) refreshHeaderView->finishLoading(*chatTableView);
    });
}

// ---- the notice row ----

void YTTabBarViewController::xiTongNotice(const ConversationPtr& conversation) {
    if (!chatTableView) return;
    // The row shows the signed-in account's notices alone: none while signed
    // out or for an account without a notice conversation. An empty
    // conversation leaves the row as it is only for the account it was built for.
    if (!conversation || !net::SignedInState::isSignedIn()) {
        dropNoticeRow();
        return;
    }
    if (conversation->messageCount() == 0) {
        if (conversation->owner() != noticeRowOwner_) dropNoticeRow();
        return;
    }
    auto latest = conversation->latestMessage();
    const double W = chatTableView->bounds().width();

    if (auto old = chatTableView->tableHeaderView())
        if (auto button = old->viewWithTag(kNoticeRowButtonTag)) button->removeFromSuperview();
    auto row = std::make_shared<View>(Rect{0, 0, W, 80});
    row->setBackgroundColor(Color::white());

    auto picture = std::make_shared<ImageView>(Rect{10, 15, 50, 50});
    picture->setImage(imageNamed("pic_ytxq"));
    picture->setCornerRadius(25);
    picture->setClipsToBounds(true);
    row->addSubview(picture);

    noitImgView1.reset();
    const int unread = conversation->unreadMessagesCount();
    if (unread > 0) {
        noitImgView1 = unreadMark(std::make_shared<ImageView>(), *picture, unread);
        row->addSubview(noitImgView1);
    }

    auto title = std::make_shared<Label>(Rect{picture->endX() + 10, 15, 0, 0});
    title->font = Font::system(14);
    title->textColor = Color::red();
    title->setText("系统消息");
    title->sizeToFit();
    row->addSubview(title);

    auto date = std::make_shared<Label>(Rect{title->endX(), title->Y(), W - 10 - title->endX(), title->H()});
    date->font = Font::system(10);
    date->textColor = kDateGrey;
    date->textAlignment = TextAlignment::Right;
    date->setUserInteractionEnabled(false);
    date->setText(format("  %@", latest ? monthDay(latest->timestamp) : std::string()));
    row->addSubview(date);

    auto text = std::make_shared<Label>(Rect{picture->endX() + 10, picture->endY() - 20, 0, 20});
    text->setFrame({text->X(), text->Y(), W - 20 - text->X(), 20});
    text->font = Font::system(14);
    const MessageBody* body = latest ? latest->firstBody() : nullptr;
    text->setText(body && body->kind == BodyKind::Text ? body->text : std::string());
    row->addSubview(text);

    auto bottom = std::make_shared<View>(Rect{10, 79.5, W - 10, 0.5});
    bottom->setBackgroundColor(kLineGrey);
    row->addSubview(bottom);

    auto button = std::make_shared<Button>(Rect{0, 0, W, 80});
    button->setBackgroundColor(Color::clear());
    button->setTag(kNoticeRowButtonTag);
    button->addTarget(this, &YTTabBarViewController::remindCilck, TouchUpInside);
    row->addSubview(button);

    chatTableView->setTableHeaderView(row);
    noticeRowOwner_ = conversation->owner();
}

void YTTabBarViewController::dropNoticeRow() {
    noitImgView1.reset();
    noticeRowOwner_.clear();
    if (chatTableView && chatTableView->tableHeaderView()) chatTableView->setTableHeaderView(nullptr);
}

void YTTabBarViewController::remindCilck(ViewPtr) {
    auto notices = std::make_shared<YTNoticeViewController>();
    notices->noticeArray = noticeArray;
    pushScreen(notices);
    const std::string account = noticeChatAccount();
    if (account.empty()) return;
    if (auto conversation = ChatClient::shared().existingConversation(account)) conversation->markAllMessagesAsRead();
}

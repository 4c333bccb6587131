/*
 * Runs one chat screen: it loads a conversation, turns its messages into table rows, sends what
 * the person types, records or picks, and answers the messaging client's callbacks. messages_
 * holds the messages shown and dataSource_ the rows made from them, with time rows in between;
 * both change on the main thread. Rows are formatted in order on messageQueue, which owns the time
 * mark chatTagDate, and come back through the main run loop, where keepShownMessages drops those
 * whose message has gone meanwhile. isInvisible decides whether read receipts leave and messages
 * count as read. The queue has to exist before the first load.
 */
#include "chat/ChatViewController.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <future>
#include <iostream>
#include <random>
#include <unordered_set>

#include "chat/ChatTimeText.h"
#include "chat/IMChatViewCell.h"
#include "chat/KeywordShield.h"
#include "net/DataInfo.h"
#include "net/RQHttpKit.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/VideoExport.h"
#include "platform/ui/Application.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/Window.h"
#include "rules/ChatRecords.h"

using namespace plat;

// Type 0 is a one-to-one chat; other types are looked up as a group, and the destructor treats 2
// as a chat room. The lookup may give no conversation, which is why later methods test
// conversation_ before using it.
ChatViewController::ChatViewController(const std::string& chatter, int type)
    : conversationType(type), chatter_(chatter) {
    conversation_ = ChatClient::shared().conversationForChatter(chatter, type != 0);
    if (conversation_) conversation_->markAllMessagesAsRead();
}

ChatViewController::~ChatViewController() {
    // Jobs of the queue read this screen's time mark: they end first.
    messageQueue.reset();
    // The token is the identity under which observe() registered the handlers, so one call takes
    // them away together. The handlers hold a bare pointer to this screen and must not outlive it.
    NotificationCenter::defaultCenter().removeObserver(observerToken_.get());
    auto& device = IMCDDeviceManager::sharedInstance();
    device.stopPlaying();
    device.disableProximitySensor();
    ChatClient::shared().removeDelegate(this);
    // A chat room not left by a removal is left here, with what it held.
    if (conversationType == 2 && !isKicked) {
        // isKicked is set by beKickedOutFromChatroom; after a removal the room has already been
        // left, so leaving it again here is skipped.
        ChatClient::shared().asyncLeaveChatroom(chatter_);
        ChatClient::shared().removeConversationByChatter(chatter_, true);
    }
    // The picker is dismissed only while it is on show, and without animation, because the
    // delegate it reports to is going away. The member is read directly, since imagePicker() would
    // create a picker just to close it.
    if (imagePicker_ && imagePicker_->presentingViewController()) imagePicker_->dismissViewControllerAnimated(false);
}

// Creates the picker on first use and keeps it for later ones. Photo library and camera share this
// object, so each opening sets the source and media types anew.
std::shared_ptr<ImagePickerController> ChatViewController::imagePicker() {
    if (!imagePicker_) {
        imagePicker_ = std::make_shared<ImagePickerController>();
        imagePicker_->setDelegate(sharedAs<ImagePickerControllerDelegate>(this));
    }
    return imagePicker_;
}

// ---------------------------------------------------------------- life

void ChatViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    myAppDelegate = Application::shared().delegate();
    auto bar = addNav("", kLeftBack, kRightHotline);
    // The tag lets timeDifference find the bar again and raise it above the banner that slides out
    // from under it.
    bar->setTag(kBarTag);
    view()->addSubview(bar);
    if (chatrecords::isServiceAccount(chatter_)) {
        titleLab->setText(kServiceTitle);
    } else {
        // In a chat with a person the right button stays in the bar but is transparent and takes
        // no touches; it serves the service account's chat alone.
        if (nav_rightBtn) {
            nav_rightBtn->setAlpha(0);
            nav_rightBtn->setUserInteractionEnabled(false);
        }
        Value partner = chatrecords::partnerRecord(conversation_);
        titleLab->setText(partner["realName"].stringValue());
        std::string city = partner["area_city"].stringValue();
        // Without a city there is no banner to ask for.
        if (!city.empty()) LoadDataUser(partner["uid"].stringValue(), city);
    }
    // These handlers capture this without owning it. observe() ties them to the screen's token, so
    // a notification posted after the screen has gone does not reach them.
    observe(kApplicationDidBecomeActiveNotification, [this](const Notification&) { applicationDidBecomeActive(); });
    observe(kApplicationDidEnterBackgroundNotification, [this](const Notification&) { applicationDidEnterBackground(); });
    view()->setBackgroundColor(Color::rgb(248, 248, 248));

    IMCDDeviceManager::sharedInstance().setDelegate(sharedAs<IMCDDeviceManagerDelegate>(this));
    // Removed before being added, so that the screen does not stand in the client's list twice and
    // handle one message as two.
    ChatClient::shared().removeDelegate(this);
    ChatClient::shared().addDelegate(sharedAs<ChatClientDelegate>(this));
    // Posted by group and call code that is not part of this application.
    observe("RemoveAllMessages", [this](const Notification& n) { removeAllMessages(&n); });
    observe("ExitGroup", [this](const Notification&) { exitGroup(); });
    observe("insertCallMessage", [this](const Notification& n) { insertCallMessage(n); });
    // Made before the first load, because loadMoreMessagesFrom and onMessageQueue return at once
    // while there is no queue.
    messageQueue = std::make_shared<DispatchQueue>("messageQueue");
    isScrollToBottom = true;

    setupTable();
    setupToolBar();
    // The tap closes the keyboard but does not cancel touches in the view, so bubbles, links and
    // buttons under the finger still get theirs.
    auto tap = std::make_shared<TapGestureRecognizer>();
    tap->cancelsTouchesInView = false;
    tap->addTarget(this, &ChatViewController::keyBoardHidden);
    view()->addGestureRecognizer(tap);

    // With no message to start from, the newest page is loaded, and it replaces the list instead
    // of being put before it.
    loadMoreMessagesFrom(nullptr, kPageSize, false);
    observe("callOutWithChatter", [this](const Notification& n) { handleCallNotification(n); });
    observe("callControllerClose", [this](const Notification& n) { handleCallNotification(n); });
    view()->bringSubviewToFront(bar);
    // A text handed to the screen beforehand is sent after the first page was queued. The queue
    // works in order, so its row is appended after the page's rows and is not overwritten by them.
    if (!textMessage.empty()) sendTextMessage(textMessage);
}

// The table fills the space between the navigation bar and the toolbar. It uses the same default
// toolbar height as setupToolBar, so that the two meet without gap or overlap;
// didChangeFrameToHeight moves the lower edge later.
void ChatViewController::setupTable() {
    double toolbarH = DXMessageToolBar::defaultHeight();
    tableView = std::make_shared<TableView>(Rect{0, kBarHeight, view()->W(), view()->H() - toolbarH - kBarHeight});
    tableView->setBackgroundColor(Color::rgb(239, 239, 239));
    tableView->setTableFooterView(std::make_shared<View>());
    tableView->setSeparatorStyle(TableViewCellSeparatorStyle::None);
    tableView->accessibilityIdentifier = "messageTable";
    tableView->setDataSource(sharedAs<TableViewDataSource>(this));
    tableView->setDelegate(sharedAs<TableViewDelegate>(this));
    auto press = std::make_shared<LongPressGestureRecognizer>();
    press->minimumPressDuration = 0.5;
    press->addTarget(this, &ChatViewController::handleLongPress);
    tableView->addGestureRecognizer(press);
    slimeView = std::make_shared<RefreshHeaderView>(tableView->W());
    slimeView->delegate = sharedAs<RefreshHeaderDelegate>(this);
    tableView->addSubview(slimeView);
    view()->addSubview(tableView);
}

// Places the toolbar at the bottom edge and gives it the panel of extra actions. The panel is told
// 1 for a group chat and 0 otherwise, and reports its buttons back to this screen as delegate.
void ChatViewController::setupToolBar() {
    double h = DXMessageToolBar::defaultHeight();
    chatToolBar = std::make_shared<DXMessageToolBar>(Rect{0, view()->H() - h, view()->W(), h});
    chatToolBar->delegate = sharedAs<DXMessageToolBarDelegate>(this);
    auto more = std::make_shared<DXChatBarMoreView>(Rect{0, 46, view()->W(), 80}, isChatGroup() ? 1 : 0);
    more->setBackgroundColor(Color::white());
    auto line = std::make_shared<View>(Rect{0, 0, view()->W(), 0.5});
    line->setBackgroundColor(Color::rgb(230, 230, 230));
    more->addSubview(line);
    more->delegate = sharedAs<DXChatBarMoreViewDelegate>(this);
    chatToolBar->moreView = more;
    view()->addSubview(chatToolBar);
}

void ChatViewController::viewWillAppear(bool animated) {
    YTBaseViewController::viewWillAppear(animated);
    // Clears the mark that the picker actions set, in case the picker went away by a path that did
    // not reset it.
    UserDefaults::standard().setObject("isShowPicker", false);
    // After a swipe back let go short the chat never went: it keeps its place.
    if (isScrollToBottom && !appearsWithoutHavingLeft()) scrollViewToBottom(false);
    // A voice still playing goes to the earpiece at the ear again.
    if (appearsWithoutHavingLeft() && isPlayingAudio) IMCDDeviceManager::sharedInstance().enableProximitySensor();
    // Coming back into view counts as reading: waiting messages get their receipts and the
    // conversation is marked as read.
    setIsInvisible(false);
}

void ChatViewController::viewDidAppear(bool animated) {
    YTBaseViewController::viewDidAppear(animated);
    // Only a real return uses up a screen's wish to keep the chat's place: a
    // swipe on that screen let go short tells the chat it will appear too.
    isScrollToBottom = true;
}

// What was on show is marked as read before isInvisible is set. From then on shouldAckMessage and
// shouldMarkMessageAsRead answer false, so messages arriving under another screen stay unread.
void ChatViewController::viewWillDisappear(bool animated) {
    YTBaseViewController::viewWillDisappear(animated);
    if (conversation_) conversation_->markAllMessagesAsRead();
    IMCDDeviceManager::sharedInstance().disableProximitySensor();
    isInvisible = true;
}

// The rows are built anew because a time row's text depends on the current day: after a night in
// the background a row for today has to read "昨天". The rebuild also sends the receipts held back
// meanwhile.
void ChatViewController::applicationDidBecomeActive() { reloadData(); }

// Registers a handler that runs while the screen's token lives. The closure holds the token weakly
// and checks it at each call, as the handlers use a bare pointer to the screen.
void ChatViewController::observe(const char* name, std::function<void(const Notification&)> handler) {
    // The registrations fall away with the token, which the screen owns.
    std::weak_ptr<int> token = observerToken_;
    NotificationCenter::defaultCenter().addObserver(observerToken_, name,
                                                    [token, handler = std::move(handler)](const Notification& n) {
                                                        if (!token.expired()) handler(n);
                                                    });
}

// A conversation that was opened but holds no message is removed from the client on the way out,
// so that looking into a chat does not leave an empty entry behind.
void ChatViewController::back() {
    if (conversation_ && conversation_->messageCount() == 0) ChatClient::shared().removeConversationByChatter(chatter_, false);
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// Remembers a joined room under a key made of the prefix and the own account name. The stored
// value is an object from room id to subject; a room without a subject is stored with its id in
// that place, and joining again overwrites the entry.
void ChatViewController::saveChatroom(const Chatroom& chatroom) {
    std::string account = ChatClient::shared().currentUsername();
    // Rooms are remembered per own account: without one there is nowhere to keep it.
    if (account.empty() || chatroom.chatroomId.empty()) return;
    std::string key = "OnceJoinedChatrooms_" + account;
    auto& defaults = UserDefaults::standard();
    Value rooms = defaults.objectForKey(key);
    // Nothing stored yet, or a value of another kind, starts a fresh object, since set() below
    // needs one.
    if (!rooms.isObject()) rooms = Value::object();
    rooms.set(chatroom.chatroomId, chatroom.chatroomSubject.empty() ? chatroom.chatroomId : chatroom.chatroomSubject);
    defaults.setObject(key, rooms);
    defaults.synchronize();
}

// Closes the picker if it is up and then treats the chat as visible again, which sends the
// receipts held back while the picker covered it.
void ChatViewController::hideImagePicker() {
    if (imagePicker_ && imagePicker_->presentingViewController()) imagePicker_->dismissViewControllerAnimated(true);
    setIsInvisible(false);
}

void ChatViewController::showRoomContact() {
    if (isViewLoaded()) view()->endEditing(true);
}

// ---------------------------------------------------------------- notifications

void ChatViewController::removeAllMessages(const Notification* notification) {
    // There are two ways in. With a notification the chat is cleared without a question, provided
    // it is a group chat and the notification's object is this chat's id. With a null pointer the
    // person is asked first. An empty list ends both with a hint.
    if (dataSource_.empty()) {
        chathint::showHint("消息已经清空");
        return;
    }
    if (notification) {
        if (isChatGroup() && notification->object.isString() && notification->object.stringValue() == chatter_)
            clearAllMessages();
        return;
    }
    std::weak_ptr<ViewController> weak = weak_from_this();
    IMAlertView::showAlertWithTitle(
        "提示", "请确定删除",
        [weak](int index, IMAlertView&) {
            // Button 0 is the cancel button and 1 the confirming one. The alert can outlast the
            // screen, so the screen is looked up again through the weak pointer.
            auto self = std::dynamic_pointer_cast<ChatViewController>(weak.lock());
            if (self && index == 1) self->clearAllMessages();
        },
        "取消", {"确定"});
}

// Empties the stored conversation, the message list and the rows together. The long-pressed row
// number is dropped because it would point into the old list. Rows still being formatted on the
// queue find messages_ empty when they arrive, and keepShownMessages discards them.
void ChatViewController::clearAllMessages() {
    hideMenu();
    longPressIndexPath.reset();
    if (conversation_) conversation_->removeAllMessages();
    messages_.clear();
    resetTimeMark();
    dataSource_.clear();
    if (tableView) tableView->reloadData();
}

// Goes back to the screen just below this one in the navigation stack, which also removes whatever
// was pushed above the chat. When the chat is the root or is not in the stack, nothing happens.
void ChatViewController::exitGroup() {
    auto nav = navigationController();
    if (!nav) return;
    auto stack = nav->viewControllers();
    auto it = std::find(stack.begin(), stack.end(), shared_from_this());
    if (it == stack.end() || it == stack.begin()) return;
    nav->popToViewController(*(it - 1), true);
}

void ChatViewController::insertCallMessage(const Notification& notification) {
    std::string id = notification.object.stringValue();
    // The notification carries a message id. One whose row is already in the list is passed over,
    // so a repeated notification does not add the call line twice.
    if (id.empty() || !conversation_ || rowOfMessageId(id)) return;
    if (auto message = conversation_->messageWithId(id)) addMessage(message);
}

void ChatViewController::applicationDidEnterBackground() {
    if (chatToolBar) chatToolBar->cancelTouchRecord();
    // What the chat showed as it went was seen; what came while it was covered was not.
    if (conversation_ && !isInvisible) conversation_->markAllMessagesAsRead();
}

void ChatViewController::handleCallNotification(const Notification& notification) {
    // A call screen covers the chat while one is being placed.
    setIsInvisible(notification.object.isObject());
}

// ---------------------------------------------------------------- list

Date ChatViewController::messageDate(const Message& m) const {
    // The record's time is in milliseconds and the helper gives seconds: 1,500,000,000,000 is
    // above its threshold of 140,000,000,000 and becomes 1,500,000,000. The 60-second test in
    // formatMessage relies on that unit.
    return chattime::dateWithTimeIntervalInMilliSecondSince1970(double(chatrecords::messageTimeMs(m)));
}

// Runs work on the queue and hands its result to then on the main run loop. work may use this
// directly, because the destructor ends the queue's jobs before the members go. then gets the
// screen through a weak pointer and is skipped when the screen has gone, so anything touching rows
// or views belongs there.
template <class R>
void ChatViewController::onMessageQueue(std::function<R()> work, std::function<void(ChatViewController&, R)> then) {
    // Nothing is formatted before the view has loaded.
    if (!messageQueue) return;
    std::weak_ptr<ViewController> weak = weak_from_this();
    messageQueue->async([weak, work = std::move(work), then = std::move(then)]() mutable {
        R result = work();
        RunLoop::main().post([weak, result = std::move(result), then = std::move(then)]() mutable {
            if (auto self = std::dynamic_pointer_cast<ChatViewController>(weak.lock())) then(*self, std::move(result));
        });
    });
}

// Prepares messages for the queue while still on the calling thread. Formatting then reads the
// time from source.copy and does not go through messages_, which the main thread may be changing.
// Null entries are left out.
std::vector<MessageModelManager::Source> ChatViewController::sourcesOf(const std::vector<MessagePtr>& list) const {
    std::vector<MessageModelManager::Source> out;
    out.reserve(list.size());
    for (const auto& m : list)
        if (m) out.push_back(MessageModelManager::sourceOfMessage(m));
    return out;
}

void ChatViewController::resetTimeMark() {
    // The mark belongs to the queue: reset in order with the formatting.
    if (messageQueue) messageQueue->async([this] { chatTagDate.reset(); });
}

// Makes the rows of one message: its own row, preceded by a time row when it lies more than 60
// seconds before or after the last time row. Messages at 1000, 1040 and 1080 seconds give a time
// row at 1000, none at 1040, and one at 1080, as the gap counts from the time row and not from the
// previous message. A gap of exactly 60 gives none. Runs on the queue, since it moves chatTagDate.
std::vector<ChatViewController::Row> ChatViewController::formatMessage(const MessageModelManager::Source& source) {
    std::vector<Row> rows;
    if (!source.message) return rows;
    // An unset mark counts as time 0, so the first message after a reset is far more than a minute
    // away and gets a time row.
    if (!chatTagDate) chatTagDate = 0;
    Date t = messageDate(source.copy);
    double gap = t - *chatTagDate;
    if (gap > 60 || gap < -60) {
        rows.push_back({chattime::minuteDescription(t), nullptr});
        chatTagDate = t;
    }
    rows.push_back({{}, MessageModelManager::modelWithSource(source)});
    return rows;
}

std::vector<ChatViewController::Row> ChatViewController::formatMessages(
    const std::vector<MessageModelManager::Source>& list) {
    std::vector<Row> rows;
    // A message yields at most two rows, its time row and its own, so this room is enough for the
    // whole list.
    rows.reserve(list.size() * 2);
    for (const auto& m : list) {
        auto r = formatMessage(m);
        rows.insert(rows.end(), std::make_move_iterator(r.begin()), std::make_move_iterator(r.end()));
    }
    return rows;
}

// Fills in nickname and picture address from the delegate. It is called from the main-thread steps
// and not while formatting, as it asks an outside object. Without a delegate, or with an empty
// nickname, the user name is shown; the picture address changes only when the delegate gives one.
void ChatViewController::nameModel(MessageModel& model) const {
    auto d = delelgate.lock();
    auto nick = d ? d->nickNameWithChatter(model.username) : std::nullopt;
    model.nickName = nick && !nick->empty() ? *nick : model.username;
    if (d)
        if (auto avatar = d->avatarWithChatter(model.username)) model.headImageURL = *avatar;
}

// Brings the rows into line with messages_ after a queue job, since messages may have been deleted
// or cleared while it ran. Messages are matched by pointer, not by id. Time rows survive the first
// pass and are judged in the second: with b deleted, T1 a T2 b T3 c first becomes T1 a T2 T3 c and
// then T1 a T3 c.
void ChatViewController::keepShownMessages() {
    std::unordered_set<const Message*> shown;
    for (const auto& m : messages_) shown.insert(m.get());
    std::vector<Row> kept;
    kept.reserve(dataSource_.size());
    for (auto& r : dataSource_)
        if (r.isTime() || shown.count(r.model->message.get())) kept.push_back(std::move(r));
    // The rows worth keeping were moved out above, so what is left here is emptied before the list
    // is filled again.
    dataSource_.clear();
    for (size_t i = 0; i < kept.size(); ++i) {
        // A time row never stays without a message below it.
        if (kept[i].isTime() && (i + 1 == kept.size() || kept[i + 1].isTime())) continue;
        dataSource_.push_back(std::move(kept[i]));
    }
}

// Loads up to count messages older than before, or the newest ones when before is null. Despite
// its name, append puts the older page in front of the list; without it the page replaces the
// list. messages_ changes at once and the rows follow when the queue is done. An empty page leaves
// everything as it was.
void ChatViewController::loadMoreMessagesFrom(const MessagePtr& before, size_t count, bool append) {
    if (!conversation_ || !messageQueue) return;
    // The client's store is read here, on the main thread like every use of
    // the client; the page is formatted on the queue.
    auto page = conversation_->loadMessagesBefore(count, before);
    if (page.empty()) return;
    if (!append) messages_ = page;
    else messages_.insert(messages_.begin(), page.begin(), page.end());
    // After an older page was formatted, the mark would stand at that page's last time row. It is
    // set to the newest message shown instead: with that one at 15:00:00, a new message at
    // 15:00:30 gets no time row of its own.
    Date newest = messageDate(*messages_.back());
    onMessageQueue<std::vector<Row>>(
        [this, sources = sourcesOf(page), append, newest] {
            if (!append) chatTagDate.reset();
            auto rows = formatMessages(sources);
            if (append) chatTagDate = newest;
            return rows;
        },
        [page, append](ChatViewController& self, std::vector<Row> rows) { self.showPage(page, std::move(rows), append); });
}

namespace {
std::vector<MessageModelPtr> modelsOf(const std::vector<ChatViewController::Row>& rows) {
    std::vector<MessageModelPtr> out;
    for (const auto& r : rows)
        if (r.model) out.push_back(r.model);
    return out;
}
}  // namespace

// Puts a formatted page on show, on the main thread: names its models, merges or replaces the
// rows, restores the scroll position, and then starts the downloads and receipts for the page's
// messages.
void ChatViewController::showPage(const std::vector<MessagePtr>& page, std::vector<Row> rows, bool append) {
    for (auto& r : rows)
        if (r.model) nameModel(*r.model);
    size_t previous = 0;
    if (!append) {
        dataSource_ = std::move(rows);
    } else {
        // The old list may open with the same time text that the last time row of the older page
        // carries, such as "下午3:05" twice. The old row is then removed, so the messages of that
        // minute stand under one heading. Only the page's last time row is compared.
        if (!dataSource_.empty() && dataSource_.front().isTime()) {
            for (auto it = rows.rbegin(); it != rows.rend(); ++it)
                if (it->isTime()) {
                    if (it->time == dataSource_.front().time) dataSource_.erase(dataSource_.begin());
                    break;
                }
        }
        // Counted after the possible removal above and before the insertion, so that it is the
        // number of old rows now following the page.
        previous = dataSource_.size();
        dataSource_.insert(dataSource_.begin(), std::make_move_iterator(rows.begin()),
                           std::make_move_iterator(rows.end()));
    }
    // A message deleted while the page was being formatted is still among the rows and is dropped
    // here, before the table reads them.
    keepShownMessages();
    tableView->reloadData();
    // The index of the last row of the new page: 12 rows put before 20 give 32 - 20 - 1 = 11.
    // Scrolling it to the top keeps the place where the person was reading. The sum is signed
    // because it falls to -1 when no row is left.
    long long target = static_cast<long long>(dataSource_.size()) - static_cast<long long>(previous) - 1;
    if (target >= 0) {
        if (append) tableView->scrollToRowAtIndexPath({0, int(target)}, TableViewScrollPosition::Top, false);
        else scrollViewToBottom(false);
    }
    for (const auto& m : page) downloadMessageAttachments(m);
    fetchUnreadableThumbnails(modelsOf(dataSource_));
    std::vector<MessagePtr> acks;
    // Receipts go out for this page alone. Pictures, videos and voices are held back by
    // shouldAckMessage until the person opens them.
    for (const auto& m : page)
        if (shouldAckMessage(m, false)) acks.push_back(m);
    if (!acks.empty()) sendHasReadResponseForMessages(acks);
}

void ChatViewController::refreshViewDidLoading(RefreshHeaderView& header) {
    // Queued ahead of the page's formatting, so that the older page begins with a time row of its
    // own and is not measured against the newest message.
    resetTimeMark();
    // Before the oldest shown in the conversation's own order: messages
    // sharing its time are neither skipped nor shown twice.
    if (!messages_.empty()) loadMoreMessagesFrom(messages_.front(), kPageSize, true);
    header.finishLoading(*tableView);
}

void ChatViewController::scrollViewDidScroll(ScrollView& sv) {
    if (slimeView) slimeView->scrollViewDidScroll(sv);
}

void ChatViewController::scrollViewDidEndDragging(ScrollView& sv, bool) {
    if (slimeView) slimeView->scrollViewDidEndDragging(sv);
}

// Takes a sent or received message into the chat: it is listed in messages_ at once, formatted on
// the queue and shown by showAddedRows. A null message is passed over, so callers can hand on what
// a send helper returned.
void ChatViewController::addMessage(const MessagePtr& message) {
    // A line nobody wrote (sent while the chat had no account) is shown as no one's: not at all.
    if (!message || message->from.empty()) return;
    // The conversation takes the record of the partner's latest message, when
    // that record is believable (it names its own sender); a message without
    // one leaves the conversation's record as it is.
    for (auto it = messages_.rbegin(); it != messages_.rend(); ++it) {
        if ((*it)->from != chatter_) continue;
        Value record = chatrecords::senderRecordOf(**it);
        if (record.isObject() && conversation_)
            conversation_->setExt(Value::object({{"user", record}, {"time", (*it)->ext["time"]}}));
        break;
    }
    // Listed before the formatting starts, because keepShownMessages keeps only rows whose message
    // it finds in messages_.
    messages_.push_back(message);
    onMessageQueue<std::vector<Row>>(
        [this, source = MessageModelManager::sourceOfMessage(message)] { return formatMessage(source); },
        [](ChatViewController& self, std::vector<Row> rows) { self.showAddedRows(std::move(rows)); });
}

void ChatViewController::showAddedRows(std::vector<Row> rows) {
    for (auto& r : rows)
        if (r.model) nameModel(*r.model);
    // Collected before the rows are moved into the list, since the moved rows no longer hold their
    // models.
    const auto added = modelsOf(rows);
    dataSource_.insert(dataSource_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    keepShownMessages();
    fetchUnreadableThumbnails(added);
    tableView->reloadData();
    if (!dataSource_.empty())
        tableView->scrollToRowAtIndexPath({0, int(dataSource_.size() - 1)}, TableViewScrollPosition::Bottom, true);
    // Asked after each added message, sent or received; the method itself limits the report to one
    // per partner and day.
    reportDailyChatIfNeeded();
}

// Finds the row by searching the list, skipping time rows, which have no model. The index holds
// until the rows change again, so it is looked up afresh after every wait and not stored.
std::optional<size_t> ChatViewController::rowOfMessageId(const std::string& messageId) const {
    for (size_t i = 0; i < dataSource_.size(); ++i)
        if (dataSource_[i].model && dataSource_[i].model->messageId() == messageId) return i;
    return std::nullopt;
}

void ChatViewController::reloadTableViewDataWithMessage(const MessagePtr& message) {
    // Its row may be on its way still (a chat's first line, its thumbnail
    // fetched at once): the rebuild comes after it on the queue, and a
    // message with no row is passed over there.
    if (!message || message->conversationChatter != chatter_) return;
    // Only the model is rebuilt. formatMessage is not used, as it would move the time mark and
    // could produce a second time row.
    onMessageQueue<MessageModelPtr>(
        [source = MessageModelManager::sourceOfMessage(message)] { return MessageModelManager::modelWithSource(source); },
        [](ChatViewController& self, MessageModelPtr model) { self.showRebuiltModel(model); });
}

void ChatViewController::showRebuiltModel(const MessageModelPtr& model) {
    // The row is searched for now and not when the rebuild was asked for: by this time rows may
    // have been added above it or the message deleted.
    auto row = rowOfMessageId(model->messageId());
    if (!row) return;
    nameModel(*model);
    // The voice playing now stays the one playing, in the row and for the read manager.
    auto old = dataSource_[*row].model;
    model->isPlaying = old->isPlaying;
    auto& reader = messageReadManager();
    if (reader.audioMessageModel == old) reader.audioMessageModel = model;
    dataSource_[*row].model = model;
    tableView->beginUpdates();
    tableView->reloadRowsAtIndexPaths({{0, int(*row)}});
    tableView->endUpdates();
    fetchUnreadableThumbnails({model});
}

// Scrolls so that the last row touches the lower edge: a content height of 1500 in a table 600
// high gives an offset of 900. Content that fits stays where it is. The layout is settled first,
// as the content height would otherwise be that of the old rows.
void ChatViewController::scrollViewToBottom(bool animated) {
    if (!tableView) return;
    tableView->layoutIfNeeded();
    double content = tableView->contentSize().height, height = tableView->H();
    if (content > height) tableView->setContentOffset({0, content - height}, animated);
}

// Formats everything in messages_ anew from a reset mark. The queue's order keeps this in step
// with new messages: one added before is part of the rebuild, and one added afterwards is
// formatted later and appended to the rebuilt rows.
void ChatViewController::reloadData() {
    onMessageQueue<std::vector<Row>>(
        [this, sources = sourcesOf(messages_)] {
            chatTagDate.reset();
            return formatMessages(sources);
        },
        [](ChatViewController& self, std::vector<Row> rows) { self.showRebuiltRows(std::move(rows)); });
}

void ChatViewController::showRebuiltRows(std::vector<Row> rows) {
    for (auto& r : rows)
        if (r.model) nameModel(*r.model);
    dataSource_ = std::move(rows);
    keepShownMessages();
    tableView->reloadData();
    // Receipts are held back while the application is in the background. Calling this with the
    // unchanged value sends them now that it is active again, unless another screen covers the
    // chat.
    if (!isInvisible) setIsInvisible(false);
    fetchUnreadableThumbnails(modelsOf(dataSource_));
}

// Asks the relay again for thumbnails that are present but cannot be read. A successful fetch
// rebuilds the message's row; a failed one is left without a hint, as the person did not ask for
// it.
void ChatViewController::fetchUnreadableThumbnails(const std::vector<MessageModelPtr>& models) {
    std::weak_ptr<ViewController> weak = weak_from_this();
    for (const auto& model : models) {
        if (!model || !model->thumbnailUnreadable || !model->message) continue;
        const MessagePtr& m = model->message;
        const MessageBody* b = m->firstBody();
        // Only where a copy is named (the relay's); one with none is told of at its tap.
        if (!b || (b->thumbnailRemotePath.empty() && b->remotePath.empty())) continue;
        if (b->thumbnailDownloadState == DownloadState::Downloading) continue;
        // Each message id gets one such attempt per screen, or a thumbnail that stays unreadable
        // would be fetched, rebuilt and fetched again without end. The check for a running
        // download comes first, so that it does not use up the attempt.
        if (!thumbnailsFetchedAgain_.insert(m->messageId).second) continue;
        std::cerr << "chat: the thumbnail of " << m->messageId << " cannot be read; fetched again" << std::endl;
        ChatClient::shared().refetchMessageThumbnail(m, [weak](const MessagePtr& got, const std::optional<ChatError>& e) {
            auto self = std::dynamic_pointer_cast<ChatViewController>(weak.lock());
            if (self && !e) self->reloadTableViewDataWithMessage(got);
        });
    }
}

// Fetches ahead what a row needs to be shown: the thumbnail of a picture or video, and the whole
// file of a voice. Full pictures and movies wait for a tap. Other kinds of message, and
// attachments already fetched or under way, are left alone.
void ChatViewController::downloadMessageAttachments(const MessagePtr& message) {
    const MessageBody* body = message ? message->firstBody() : nullptr;
    if (!body) return;
    auto pendingOrFailed = [](DownloadState s) { return s == DownloadState::Failed || s == DownloadState::Pending; };
    std::weak_ptr<ViewController> weak = weak_from_this();
    if (body->kind == BodyKind::Image || body->kind == BodyKind::Video) {
        if (pendingOrFailed(body->thumbnailDownloadState))
            ChatClient::shared().fetchMessageThumbnail(message, [weak](const MessagePtr& m, const std::optional<ChatError>& e) {
                auto self = std::dynamic_pointer_cast<ChatViewController>(weak.lock());
                if (!self) return;
                if (e) chathint::showHint("缩略图获取失败!");
                else self->reloadTableViewDataWithMessage(m);
            });
    } else if (body->kind == BodyKind::Voice) {
        // No handler is given; didMessageAttachmentsStatusChanged rebuilds the row once the client
        // reports the voice as fetched.
        if (pendingOrFailed(body->attachmentDownloadState)) ChatClient::shared().fetchMessage(message, {});
    }
}

// Decides whether a read receipt is due. Group messages, own messages and those already
// acknowledged get none, nor does anything while the chat is covered or in the background. For
// pictures, videos and voices, seeing the row is not enough: read must be true, which the tap
// handlers pass when the content is opened.
bool ChatViewController::shouldAckMessage(const MessagePtr& m, bool read) const {
    if (!m || m->isGroup() || m->isReadAcked) return false;
    if (m->from == ChatClient::shared().currentUsername()) return false;
    if (Application::shared().applicationState() == ApplicationState::Background || isInvisible) return false;
    BodyKind k = m->kind();
    if ((k == BodyKind::Image || k == BodyKind::Video || k == BodyKind::Voice) && !read) return false;
    return true;
}

void ChatViewController::sendHasReadResponseForMessages(const std::vector<MessagePtr>& list) {
    for (const auto& m : list) ChatClient::shared().sendReadAck(m);
}

void ChatViewController::markMessagesAsRead(const std::vector<MessagePtr>& list) {
    if (!conversation_) return;
    for (const auto& m : list) conversation_->markMessageAsRead(m->messageId);
}

bool ChatViewController::shouldMarkMessageAsRead() const {
    return Application::shared().applicationState() != ApplicationState::Background && !isInvisible;
}

void ChatViewController::setIsInvisible(bool invisible) {
    // The flag is set before the receipts are worked out, because shouldAckMessage reads it and
    // would refuse each message under the old value. Hiding the chat changes the flag and does
    // nothing else.
    isInvisible = invisible;
    if (invisible) return;
    std::vector<MessagePtr> acks;
    for (const auto& m : messages_)
        if (shouldAckMessage(m, false)) acks.push_back(m);
    if (!acks.empty()) sendHasReadResponseForMessages(acks);
    if (conversation_) conversation_->markAllMessagesAsRead();
}

// ---------------------------------------------------------------- menu

void ChatViewController::handleLongPress(const GestureRecognizerPtr& recognizer) {
    // A long press goes through several states and calls this for each; the menu opens on the
    // first, so holding on does not open it again.
    if (!recognizer || recognizer->state() != GestureRecognizer::State::Began || dataSource_.empty()) return;
    auto path = tableView->indexPathForRowAtPoint(recognizer->locationInView(tableView));
    if (path) showMenuForRow(size_t(path->row));
}

// Opens the menu for a message row and answers false for a time row or a row out of range. The row
// is scrolled into view first, because the table may have no cell for one off screen; if there is
// still none, the menu takes its fallback place.
bool ChatViewController::showMenuForRow(size_t row) {
    if (row >= dataSource_.size() || dataSource_[row].isTime()) return false;
    hideMenu();
    tableView->scrollToRowAtIndexPath({0, int(row)}, TableViewScrollPosition::None, false);
    auto cell = std::dynamic_pointer_cast<IMChatViewCell>(tableView->cellForRowAtIndexPath({0, int(row)}));
    if (cell) cell->becomeFirstResponder();
    // copyMenuAction and deleteMenuAction work on this row number, so code that empties the list
    // or handles the entry has to reset it.
    longPressIndexPath = row;
    showMenuViewController(cell ? cell->bubbleView : nullptr, row, dataSource_[row].model->type);
    return true;
}

void ChatViewController::showMenuViewController(const ViewPtr& showInView, size_t, int messageType) {
    // The menu controller is shared by the application and can outlive the screen. The items
    // therefore hold a weak pointer, and an entry chosen after the screen has gone does nothing.
    if (!menuController) menuController = &MenuController::sharedMenuController();
    auto action = [weak = weak_from_this()](void (ChatViewController::*method)()) {
        return [weak, method] {
            if (auto self = std::dynamic_pointer_cast<ChatViewController>(weak.lock())) ((*self).*method)();
        };
    };
    // The items are made once and used again for later menus. They carry no row, as the row is
    // read from longPressIndexPath when one is chosen.
    if (!copyMenuItem) copyMenuItem = std::make_shared<MenuItem>("复制", action(&ChatViewController::copyMenuAction));
    if (!deleteMenuItem) deleteMenuItem = std::make_shared<MenuItem>("删除", action(&ChatViewController::deleteMenuAction));
    if (messageType == 1) menuController->setMenuItems({copyMenuItem, deleteMenuItem});
    else menuController->setMenuItems({deleteMenuItem});
    // The menu points at the bubble when there is one on screen, otherwise at a box of 120 by 40
    // centred below the bar: in a view 320 wide it begins at 160 - 60 = 100.
    if (showInView && showInView->superview()) menuController->setTargetRect(showInView->frame(), showInView->superview());
    else menuController->setTargetRect({view()->W() / 2 - 60, kBarHeight + 10, 120, 40}, view());
    menuController->setMenuVisible(true, true);
}

void ChatViewController::hideMenu() {
    if (menuController) menuController->setMenuVisible(false, false);
}

MessageReadManager& ChatViewController::messageReadManager() {
    if (!messageReadManager_) messageReadManager_ = &MessageReadManager::defaultManager();
    return *messageReadManager_;
}

void ChatViewController::copyMenuAction() {
    hideMenu();
    // Row 0 is not taken as a message, since a list formatted from a reset mark opens with a time
    // row. The range is tested again because rows may have gone while the menu was open.
    if (longPressIndexPath && *longPressIndexPath > 0 && *longPressIndexPath < dataSource_.size() &&
        dataSource_[*longPressIndexPath].model)
        Pasteboard::general().setString(dataSource_[*longPressIndexPath].model->content);
    longPressIndexPath.reset();
}

// Deletes the long-pressed message from the conversation, from messages_ and from the rows. Taking
// it out of messages_ matters too, or the next rebuild would bring it back.
void ChatViewController::deleteMenuAction() {
    hideMenu();
    if (!longPressIndexPath || *longPressIndexPath == 0 || *longPressIndexPath >= dataSource_.size()) {
        longPressIndexPath.reset();
        return;
    }
    size_t row = *longPressIndexPath;
    auto model = dataSource_[row].model;
    if (model && model->message) {
        if (conversation_) conversation_->removeMessage(model->messageId());
        std::erase(messages_, model->message);
    }
    std::vector<IndexPath> gone{{0, int(row)}};
    // The time row above goes as well when no other message stands under it. In T1 a T2 b,
    // deleting a removes rows 0 and 1; in T1 a b it removes row 1 alone, because b still needs T1.
    bool timeAbove = row > 0 && dataSource_[row - 1].isTime();
    bool nextIsTimeOrEnd = row + 1 >= dataSource_.size() || dataSource_[row + 1].isTime();
    size_t first = row;
    if (timeAbove && nextIsTimeOrEnd) {
        gone.insert(gone.begin(), {0, int(row - 1)});
        first = row - 1;
    }
    // The rows leave the list before the table is told, so that the row count it asks for already
    // fits the deletion. The index paths in gone were taken before this and name the old
    // positions, as the table expects.
    dataSource_.erase(dataSource_.begin() + static_cast<long>(first), dataSource_.begin() + static_cast<long>(row + 1));
    tableView->beginUpdates();
    tableView->deleteRowsAtIndexPaths(gone, TableViewRowAnimation::Fade);
    tableView->endUpdates();
    longPressIndexPath.reset();
}

// ---------------------------------------------------------------- text

void ChatViewController::didSendText(const std::string& text) {
    // Empty text is not sent. Text to the service account goes out as typed, while text to others
    // passes the keyword shield first.
    if (text.empty()) return;
    if (chatrecords::isServiceAccount(chatter_)) {
        sendTextMessage(text);
        return;
    }
    // Three cases: with no cached answer the shield works on an empty record; a cached answer that
    // yields a record is used; one that yields none sends the text unchanged and shows no note.
    Value record = Value::object();
    if (auto cached = net::AnswerCacheStore::shared() ? net::AnswerCacheStore::shared()->queryCoreData("guanjianzi")
                                                      : nullptr) {
        auto r = keywordshield::recordFromCache(cached->value);
        if (!r) {
            sendTextMessage(text);
            return;
        }
        record = *r;
    }
    // The shield may change the text and may add a note. The note is shown to the sender, and the
    // shield's text is sent, not the typed one.
    auto result = keywordshield::shield(text, record);
    if (result.note) keyWordView(*result.note);
    sendTextMessage(result.text);
}

// Sends text as it is, without the keyword shield. Besides didSendText, the text given to the
// screen at its start and the choices of a menu message come this way.
void ChatViewController::sendTextMessage(const std::string& text) {
    auto message = ChatSendHelper::sendTextMessageWithString(text, chatter_, messageType(), false,
                                                             chatrecords::newMessageExt());
    addMessage(message);
}

void ChatViewController::keyWordView(const std::string& note) {
    auto box = std::make_shared<ImageView>(Rect{10, 70, view()->W() - 20, 80});
    box->setImage(imageNamed("asd653")->withCapInsets({25, 15, 15, 15}));
    box->setBackgroundColor(Color::rgb(240, 140, 50));
    box->setCornerRadius(6);
    box->accessibilityIdentifier = "keyWordView";
    auto label = std::make_shared<Label>(Rect{0, 15, box->W(), 20});
    label->font = Font::system(12);
    label->textColor = Color::white();
    label->numberOfLines = 0;
    label->setText(note);
    // The label is measured first and then centred, and the box takes its height from it: a text
    // 30 high starting at 15 ends at 45 and makes the box 50 high.
    Size s = label->sizeThatFits({box->W() - 20, 1000});
    label->setFrame({(box->W() - s.width) / 2, 15, s.width, s.height});
    label->textAlignment = TextAlignment::Center;
    box->addSubview(label);
    box->setFrame({10, 70, view()->W() - 20, label->endY() + 5});
    view()->addSubview(box);
    // The box begins at a hundredth of its size and grows to full size in half a second. The timer
    // runs from the same moment, so after 8.5 seconds it has stood at full size for about 8.
    box->setTransform(AffineTransform::scale(0.01, 0.01));
    std::weak_ptr<View> weak = box;
    View::animate(0.5, [box] { box->setTransform(AffineTransform::identity()); });
    RunLoop::main().after(8.5, [weak] {
        auto b = weak.lock();
        if (!b) return;
        View::animate(0.5, [b] { b->setTransform(AffineTransform::scale(0.01, 0.01)); },
                      [weak](bool) {
                          if (auto b2 = weak.lock()) b2->removeFromSuperview();
                      });
    });
}

// ---------------------------------------------------------------- pictures and voice

void ChatViewController::moreViewPhotoAction(DXChatBarMoreView&) {
    // The stored mark tells that a picker is up. It is cleared when picking ends or is cancelled,
    // and again when the chat next appears.
    UserDefaults::standard().setObject("isShowPicker", true);
    keyBoardHidden();
    auto picker = imagePicker();
    picker->sourceType = ImagePickerSourceType::PhotoLibrary;
    picker->mediaTypes = {kMediaTypeImage};
    presentViewController(picker, true);
    // A chat behind the picker is not being read, so receipts stop until the picker reports back.
    setIsInvisible(true);
}

void ChatViewController::moreViewTakePicAction(DXChatBarMoreView&) {
    keyBoardHidden();
    // Without a camera there is nothing to open.
    if (!ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera)) {
        chathint::showHint("相机不可用");
        return;
    }
    UserDefaults::standard().setObject("isShowPicker", true);
    auto picker = imagePicker();
    picker->sourceType = ImagePickerSourceType::Camera;
    picker->mediaTypes = {kMediaTypeImage};
    presentViewController(picker, true);
    setIsInvisible(true);
}

void ChatViewController::moreViewLocationAction(DXChatBarMoreView&) {
    keyBoardHidden();
    auto page = std::make_shared<LocationViewController>();
    page->delegate = sharedAs<LocationViewDelegate>(this);
    if (auto nav = navigationController()) nav->pushViewController(page, true);
}

void ChatViewController::imagePickerDidFinishPicking(ImagePickerController& picker, const PickedMedia& media) {
    // The mark is cleared in the completion of the dismissal, that is, once the picker has really
    // left the screen.
    picker.dismissViewControllerAnimated(true, [] { UserDefaults::standard().setObject("isShowPicker", false); });
    if (media.mediaType == kMediaTypeMovie) sendPickedMovie(media.mediaURL);
    else if (media.originalImage) sendImageMessage(media.originalImage);
    setIsInvisible(false);
}

void ChatViewController::sendPickedMovie(const std::string& movieURL) {
    // The export comes first, as it reads the picked file, which is deleted next whether or not
    // the export succeeded.
    auto mp4 = convert2Mp4(movieURL);
    std::error_code ec;
    if (!std::filesystem::remove(movieURL, ec)) std::cerr << "chat: the picked movie was not deleted: " << ec.message() << std::endl;
    // A movie that could not be exported has no file to send.
    if (!mp4) return;
    sendVideoMessage(MessageBody::makeVideo(*mp4, "video.mp4"));
}

// Exports a movie as MP4 next to its source, "clip.mov" becoming "clip.mp4", and gives the new
// path. It gives nothing when the highest-quality preset does not suit the file or the export does
// not complete.
std::optional<std::string> ChatViewController::convert2Mp4(const std::string& movieURL) {
    auto presets = AssetExportSession::exportPresetsCompatibleWithAsset(movieURL);
    if (std::find(presets.begin(), presets.end(), AssetExportSession::kPresetHighestQuality) == presets.end())
        return std::nullopt;
    AssetExportSession session(movieURL, AssetExportSession::kPresetHighestQuality);
    session.outputURL = std::filesystem::path(movieURL).replace_extension("mp4").string();
    session.shouldOptimizeForNetworkUse = true;
    session.outputFileType = AssetExportSession::kFileTypeMPEG4;
    // The export is asynchronous but this method waits for its end, so the calling thread stands
    // still meanwhile. The completion has to arrive on another thread, or the wait would not end.
    // The promise is shared so that it lives as long as the handler.
    auto done = std::make_shared<std::promise<void>>();
    auto ended = done->get_future();
    session.exportAsynchronously([done] { done->set_value(); });
    ended.wait();
    if (session.status() != AssetExportSession::Status::Completed) {
        std::cerr << "chat: movie export failed: " << session.error() << std::endl;
        return std::nullopt;
    }
    std::cerr << "chat: movie exported" << std::endl;
    return session.outputURL;
}

void ChatViewController::imagePickerDidCancel(ImagePickerController& picker) {
    UserDefaults::standard().setObject("isShowPicker", false);
    picker.dismissViewControllerAnimated(true);
    setIsInvisible(false);
}

// Joins the whole seconds and the last five digits of a random number: 1500000000.7 and 1234567
// give "150000000034567". The random part is not padded, so 100007 adds just "7". It keeps two
// recordings begun in the same second apart in nearly all cases.
std::string ChatViewController::voiceFileName(double secondsSince1970, unsigned random) {
    return std::to_string(static_cast<long long>(secondsSince1970)) + std::to_string(random % 100000);
}

bool ChatViewController::canRecord() { return IMCDDeviceManager::askRecordPermission(true); }

void ChatViewController::didStartRecordingVoiceAction(const std::shared_ptr<View>& recordView) {
    if (!canRecord()) return;
    if (recordView) {
        recordView->setCenter(view()->center());
        recordView->setCenter({view()->W() / 2, view()->H() / 2});
        view()->addSubview(recordView);
        view()->bringSubviewToFront(recordView);
    }
    // Seeded once and shared by later recordings, so the names do not repeat a sequence from one
    // start to the next.
    static std::mt19937 rng{std::random_device{}()};
    std::string name = voiceFileName(currentDate(), static_cast<unsigned>(rng()));
    IMCDDeviceManager::sharedInstance().asyncStartRecordingWithFileName(name, [](IMErrorOpt e) {
        if (e) std::cerr << "message.startRecordFail" << std::endl;
    });
}

void ChatViewController::didCancelRecordingVoiceAction(const std::shared_ptr<View>&) {
    IMCDDeviceManager::sharedInstance().cancelCurrentRecording();
}

void ChatViewController::didFinishRecoingVoiceAction(const std::shared_ptr<View>&) {
    // Held strongly until the recorder answers, so that a voice finished just before the person
    // leaves the chat is still sent. The one-second delay further down needs no such hold and uses
    // a weak pointer.
    auto self = std::dynamic_pointer_cast<ChatViewController>(shared_from_this());
    IMCDDeviceManager::sharedInstance().asyncStopRecordingWithCompletion(
        [self](const std::string& path, int duration, IMErrorOpt error) {
            if (!error) {
                self->sendAudioMessage(MessageBody::makeVoice(path, "audio", duration));
                return;
            }
            // A failed conversion is a failure, never a sent voice.
            const char* text = error->code == imerror::ConvertFail ? "语音转换失败" : "录音时间太短了";
            self->showHudInView(self->view(), text);
            if (self->HUD) self->HUD->mode = ProgressIndicator::Mode::Text;  // a message, not progress
            // The record button rests for the second in which the message is shown, so a new
            // recording cannot begin under it. The delayed step hides the message and enables the
            // button again.
            if (self->chatToolBar && self->chatToolBar->recordButton) self->chatToolBar->recordButton->setEnabled(false);
            std::weak_ptr<ViewController> weak = self;
            RunLoop::main().after(1.0, [weak] {
                auto me = std::dynamic_pointer_cast<ChatViewController>(weak.lock());
                if (!me) return;
                me->hideHud();
                if (me->chatToolBar && me->chatToolBar->recordButton) me->chatToolBar->recordButton->setEnabled(true);
            });
        });
}

void ChatViewController::sendImageMessage(const ImagePtr& image) {
    auto m = ChatSendHelper::sendImageMessageWithImage(image, chatter_, messageType(), false, chatrecords::newMessageExt());
    // The helper may give no message for a picture; in that case nothing is added to the chat.
    if (m) addMessage(m);
}

void ChatViewController::sendAudioMessage(const MessageBody& voice) {
    addMessage(ChatSendHelper::sendVoice(voice, chatter_, messageType(), false, chatrecords::newMessageExt()));
}

void ChatViewController::sendVideoMessage(const MessageBody& video) {
    addMessage(ChatSendHelper::sendVideo(video, chatter_, messageType(), false, chatrecords::newMessageExt()));
}

void ChatViewController::sendLocationLatitude(double latitude, double longitude, const std::string& address) {
    addMessage(ChatSendHelper::sendLocationLatitude(latitude, longitude, address, chatter_, messageType(), false, Value()));
}

void ChatViewController::moreViewAudioCallAction(DXChatBarMoreView&) {
    keyBoardHidden();
    // The call itself is placed by whoever listens to this notification; type 0 asks for a voice
    // call and 1 for a video call. The chat observes the same name.
    NotificationCenter::defaultCenter().post("callOutWithChatter", {}, Value::object({{"chatter", chatter_}, {"type", 0}}));
}

void ChatViewController::moreViewVideoCallAction(DXChatBarMoreView&) {
    keyBoardHidden();
    NotificationCenter::defaultCenter().post("callOutWithChatter", {}, Value::object({{"chatter", chatter_}, {"type", 1}}));
}

void ChatViewController::didInterruptionRecordAudio() {
    if (chatToolBar) chatToolBar->cancelTouchRecord();
    if (conversation_) conversation_->markAllMessagesAsRead();
    stopAudioPlayingWithChangeCategory(true);
}

// ---------------------------------------------------------------- taps

void ChatViewController::routerEventWithName(const std::string& name, const ChatEventInfo& info) {
    // Cells report taps by event name, and this sorts them to their handlers. Names not listed
    // here are ignored, and the handlers check the model for null themselves.
    const auto& model = info.message;
    if (name == kRouterEventTextURLTapEventName) {
        chatTextCellUrlPressed(info.url);
    } else if (name == kRouterEventAudioBubbleTapEventName) {
        chatAudioCellBubblePressed(model);
    } else if (name == kRouterEventImageBubbleTapEventName) {
        chatImageCellBubblePressed(model);
    } else if (name == kRouterEventLocationBubbleTapEventName) {
        chatLocationCellBubblePressed(model);
    } else if (name == kResendButtonTapEventName) {
        auto cell = info.cell.lock();
        // The cell's present model is preferred to the one sent with the event, because a rebuild
        // may have replaced the latter since the cell was drawn.
        auto m = cell ? cell->messageModel : model;
        // Resending is allowed in states 0 and 3 alone; a tap in another state must not send the
        // message a second time.
        if (!m || !m->message || (m->status() != 0 && m->status() != 3)) return;
        ChatClient::shared().resendMessage(m->message);
        if (auto row = rowOfMessageId(m->messageId())) {
            tableView->beginUpdates();
            tableView->reloadRowsAtIndexPaths({{0, int(*row)}});
            tableView->endUpdates();
        }
    } else if (name == kRouterEventChatCellVideoTapEventName) {
        chatVideoCellPressed(model);
    } else if (name == kRouterEventMenuTapEventName) {
        // The text comes from an entry of a menu message and not from the keyboard, so it does not
        // pass through didSendText.
        sendTextMessage(info.text);
    } else if (name == kRouterEventChatHeadImageTapEventName) {
        chatHeadImagePressed(model);
    }
}

void ChatViewController::chatHeadImagePressed(const MessageModelPtr&) {}

void ChatViewController::chatTextCellUrlPressed(const std::string& url) {
    if (!url.empty()) Application::shared().openURL(url);
}

// Acts by the state of the voice file: a failed one is fetched again, one under way gives a hint,
// and otherwise the voice is acknowledged as read and played. After a fetch the person has to tap
// again; nothing starts by itself.
void ChatViewController::chatAudioCellBubblePressed(const MessageModelPtr& model) {
    if (!model || !model->message || !model->message->firstBody()) return;
    auto state = model->message->firstBody()->attachmentDownloadState;
    if (state == DownloadState::Failed) {
        chathint::showHint("正在下载语音，稍后点击");
        std::weak_ptr<ViewController> weak = weak_from_this();
        auto fetched = [weak](const MessagePtr&, const std::optional<ChatError>& e) {
            if (e && weak.lock()) chathint::showHint("语音获取失败!");
        };
        // One here whose fetch again failed (its file does not play) is asked of the relay again.
        const std::string& local = model->message->firstBody()->localPath;
        if (!local.empty() && fileExists(local)) ChatClient::shared().refetchMessage(model->message, fetched);
        else ChatClient::shared().fetchMessage(model->message, fetched);
        return;
    }
    if (state == DownloadState::Downloading) {
        chathint::showHint("正在下载语音，稍后点击");
        return;
    }
    if (model->type != 5) return;
    if (shouldAckMessage(model->message, true)) sendHasReadResponseForMessages({model->message});
    // isPlayed is read here, before the voice is prepared and counted as heard. voiceDidNotPlay
    // needs the old value to bring the unheard dot back.
    playVoice(model, false, model->isPlayed);
}

// Plays a voice, or ends there when the read manager answers that nothing is to play. fetchedAgain
// tells that the file was already asked for a second time, which keeps a failing voice from being
// fetched in a circle.
void ChatViewController::playVoice(const MessageModelPtr& model, bool fetchedAgain, bool wasPlayed) {
    std::weak_ptr<ViewController> weak = weak_from_this();
    bool play = messageReadManager().prepareMessageAudioModel(
        model, [weak](MessageModelPtr previous, MessageModelPtr current) {
            auto self = std::dynamic_pointer_cast<ChatViewController>(weak.lock());
            if (self && (previous || current)) self->tableView->reloadData();
        });
    if (!play) {
        isPlayingAudio = false;
        return;
    }
    isPlayingAudio = true;
    auto& device = IMCDDeviceManager::sharedInstance();
    device.enableProximitySensor();
    MessageBody* voice = model->chatVoice();
    device.asyncPlayingWithPath(voice ? voice->localPath : std::string(), [weak, model, fetchedAgain,
                                                                          wasPlayed](IMErrorOpt error) {
        // The manager is reached directly and not through the screen, because the playing state
        // must also be cleared when the screen has gone.
        auto& reader = MessageReadManager::defaultManager();
        // Still this voice's turn: not stopped by a tap, nor another voice begun.
        const bool ours = reader.audioMessageModel && reader.audioMessageModel->messageId() == model->messageId();
        reader.stopMessageAudioModel();
        auto self = std::dynamic_pointer_cast<ChatViewController>(weak.lock());
        if (!self) return;
        self->tableView->reloadData();
        self->isPlayingAudio = false;
        IMCDDeviceManager::sharedInstance().disableProximitySensor();
        // A stop by the person calls no completion: an error here is a file
        // that is gone or does not play (a failing disk, a cleared cache).
        if (error && ours) self->voiceDidNotPlay(model, fetchedAgain, wasPlayed);
    });
}

// Handles a voice file that did not play. The first time the file is fetched from the relay again
// and played once more with fetchedAgain set; if that also fails, or the fetch does, the voice is
// marked as not heard and the person is told.
void ChatViewController::voiceDidNotPlay(const MessageModelPtr& model, bool fetchedAgain, bool wasPlayed) {
    if (!model || !model->message) return;
    std::cerr << "chat: voice of " << model->message->messageId << " cannot be played"
              << (fetchedAgain ? " from the relay's copy either" : "; asking the relay again") << std::endl;
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Never heard: its "unheard" dot comes back with the word.
    auto notHeard = [weak, model, wasPlayed] {
        auto self = std::dynamic_pointer_cast<ChatViewController>(weak.lock());
        if (!self) return;
        if (!wasPlayed) {
            model->isPlayed = false;
            // The row's model, when a rebuild replaced the tapped one.
            if (auto row = self->rowOfMessageId(model->messageId())) self->dataSource_[*row].model->isPlayed = false;
            // The mark is also kept in the message's own record. It is taken back there and saved,
            // or the voice would count as heard the next time the chat is loaded.
            if (model->message->ext.isObject() && model->message->ext["isPlayed"].boolValue()) {
                Value ext = model->message->ext;
                ext.set("isPlayed", false);
                model->message->ext = ext;
                ChatClient::shared().saveMessage(model->message);
            }
            self->tableView->reloadData();
        }
        chathint::showHint("语音获取失败!");
    };
    if (fetchedAgain) return notHeard();
    showHudInView(view(), "正在获取语音...");
    ChatClient::shared().refetchMessage(model->message, [weak, model, wasPlayed, notHeard](
                                                            const MessagePtr&, const std::optional<ChatError>& e) {
        auto self = std::dynamic_pointer_cast<ChatViewController>(weak.lock());
        if (!self) return;
        // The progress view goes away on either outcome, before a failure hint or the playback.
        self->hideHud();
        if (e) return notHeard();
        // Another voice the person started meanwhile plays on.
        if (self->isPlayingAudio) return;
        self->playVoice(model, true, wasPlayed);
    });
}

// Goes one stage per tap. Without a thumbnail, the tap fetches that and the row is rebuilt; with
// one, it opens the full picture, fetched first if need be. For a video only the thumbnail is
// handled here, while playing belongs to chatVideoCellPressed.
void ChatViewController::chatImageCellBubblePressed(const MessageModelPtr& model) {
    if (!model || !model->message || !model->message->firstBody()) return;
    auto msg = model->message;
    const MessageBody& body = *msg->firstBody();
    std::weak_ptr<ViewController> weak = weak_from_this();
    if (body.kind == BodyKind::Video) {
        if (body.thumbnailDownloadState != DownloadState::Succeeded)
            ChatClient::shared().fetchMessageThumbnail(msg, [weak](const MessagePtr& m, const std::optional<ChatError>& e) {
                auto self = std::dynamic_pointer_cast<ChatViewController>(weak.lock());
                if (!self) return;
                if (e) chathint::showHint("缩略图获取失败!");
                else self->reloadTableViewDataWithMessage(m);
            });
        return;
    }
    if (body.kind != BodyKind::Image) return;
    if (body.thumbnailDownloadState != DownloadState::Succeeded) {
        auto fetched = [weak](const MessagePtr& m, const std::optional<ChatError>& e) {
            auto self = std::dynamic_pointer_cast<ChatViewController>(weak.lock());
            if (!self) return;
            if (e) chathint::showHint("缩略图获取失败!");
            else self->reloadTableViewDataWithMessage(m);
        };
        // One here whose fetch again failed (it cannot be read) is asked of the relay again.
        if (!body.thumbnailLocalPath.empty() && fileExists(body.thumbnailLocalPath))
            ChatClient::shared().refetchMessageThumbnail(msg, fetched);
        else
            ChatClient::shared().fetchMessageThumbnail(msg, fetched);
        return;
    }
    // Shown when its file reads as a picture; false otherwise.
    auto show = [weak](const MessagePtr& m) -> bool {
        auto self = std::dynamic_pointer_cast<ChatViewController>(weak.lock());
        if (!self || !m || !m->firstBody() || m->firstBody()->localPath.empty()) return false;
        auto image = loadImageFile(m->firstBody()->localPath, 1);
        if (!image) {
            std::cerr << "chat: picture of " << m->messageId << " cannot be read" << std::endl;
            return false;
        }
        // The receipt is sent once the picture has been read from its file and is about to be
        // shown, so a failed fetch does not tell the partner that it was seen.
        if (self->shouldAckMessage(m, true)) self->sendHasReadResponseForMessages({m});
        // Keeps the chat from jumping to its end when the picture is closed; viewDidAppear sets
        // the wish back.
        self->isScrollToBottom = false;
        self->messageReadManager().showBrowserWithImages({image});
        return true;
    };
    const bool present = !body.localPath.empty() && fileExists(body.localPath);
    // show stands last in the condition: it runs when the file is there and fetched, and if the
    // file does not read as a picture the code goes on to the fetch below.
    if (present && body.attachmentDownloadState == DownloadState::Succeeded && show(msg)) return;
    // Missing, or present but unreadable (cut by a failing disk): fetched from
    // the relay as a missing one is; with no copy anywhere the person is told.
    showHudInView(view(), "正在获取大图...");
    auto shown = [weak, show](const MessagePtr& m, const std::optional<ChatError>& e) {
        auto self = std::dynamic_pointer_cast<ChatViewController>(weak.lock());
        if (!self) return;
        self->hideHud();
        if (e || !show(m)) chathint::showHint("大图获取失败!");
    };
    if (present) ChatClient::shared().refetchMessage(msg, shown);
    else ChatClient::shared().fetchMessage(msg, shown);
}

// Plays a video from its file when that was fetched and still exists, and otherwise fetches it
// behind a progress view and plays it on arrival. The receipt goes out just before the player
// opens, in both cases.
void ChatViewController::chatVideoCellPressed(const MessageModelPtr& model) {
    if (!model || !model->message || !model->message->firstBody()) return;
    auto msg = model->message;
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto play = [weak](const MessagePtr& m) {
        auto self = std::dynamic_pointer_cast<ChatViewController>(weak.lock());
        if (!self || !m || !m->firstBody() || m->firstBody()->localPath.empty()) return;
        if (self->shouldAckMessage(m, true)) self->sendHasReadResponseForMessages({m});
        self->playVideoWithVideoPath(m->firstBody()->localPath);
    };
    const MessageBody& body = *msg->firstBody();
    if (body.attachmentDownloadState == DownloadState::Succeeded && !body.localPath.empty() && fileExists(body.localPath)) {
        play(msg);
        return;
    }
    showHudInView(view(), "正在获取视频...");
    ChatClient::shared().fetchMessage(msg, [weak, play](const MessagePtr& m, const std::optional<ChatError>& e) {
        auto self = std::dynamic_pointer_cast<ChatViewController>(weak.lock());
        if (!self) return;
        self->hideHud();
        if (e) chathint::showHint("视频获取失败!");
        else play(m);
    });
}

void ChatViewController::playVideoWithVideoPath(const std::string& videoPath) {
    isScrollToBottom = false;
    auto player = std::make_shared<ChatMoviePlayerViewController>(videoPath);
    // The stand-in player shows the video for its length: the message's, when it is this one.
    for (const auto& m : messages_)
        if (const MessageBody* b = m->firstBody(); b && b->kind == BodyKind::Video && b->localPath == videoPath)
            player->duration = b->duration;
    presentViewController(player, true);
}

void ChatViewController::chatLocationCellBubblePressed(const MessageModelPtr& model) {
    if (!model) return;
    isScrollToBottom = false;
    auto page = LocationViewController::initWithLocation({model->latitude, model->longitude});
    if (auto nav = navigationController()) nav->pushViewController(page, true);
}

// With the phone at the ear the session switches to play-and-record, whose default route on the
// phone is the earpiece; away from the ear it returns to playback through the speaker. The sensor
// is switched off on moving away once no voice is playing.
void ChatViewController::proximitySensorChanged(bool isCloseToUser) {
    auto& session = AudioSession::shared();
    if (isCloseToUser) {
        session.setCategory(AudioSession::kPlayAndRecord);
    } else {
        session.setCategory(AudioSession::kPlayback);
        if (!isPlayingAudio) IMCDDeviceManager::sharedInstance().disableProximitySensor();
    }
    session.setActive(true);
}

void ChatViewController::stopAudioPlayingWithChangeCategory(bool) {
    auto& device = IMCDDeviceManager::sharedInstance();
    device.stopPlaying();
    device.disableProximitySensor();
    device.setDelegate(nullptr);
    auto stopped = messageReadManager().stopMessageAudioModel();
    if (!stopped) return;
    // The row is redrawn on a later turn of the run loop and searched for then. The comparison by
    // pointer holds after a rebuild too, because showRebuiltModel hands the new model to the read
    // manager.
    std::weak_ptr<ViewController> weak = weak_from_this();
    RunLoop::main().post([weak, stopped] {
        auto self = std::dynamic_pointer_cast<ChatViewController>(weak.lock());
        if (!self) return;
        for (size_t i = 0; i < self->dataSource_.size(); ++i)
            if (self->dataSource_[i].model == stopped) {
                self->tableView->beginUpdates();
                self->tableView->reloadRowsAtIndexPaths({{0, int(i)}});
                self->tableView->endUpdates();
                return;
            }
    });
}

// ---------------------------------------------------------------- bar

void ChatViewController::inputTextViewWillBeginEditing(TextView&) {
    // No copy or delete menu while typing.
    if (menuController) menuController->setMenuItems({});
}

// The table keeps its top under the navigation bar and gives up at the bottom what the toolbar
// takes, h being the bar's new height. Scrolling to the end afterwards keeps the last messages
// visible above it.
void ChatViewController::didChangeFrameToHeight(double h) {
    View::animate(0.3, [this, h] {
        Rect f = tableView->frame();
        tableView->setFrame({f.x(), kBarHeight, f.width(), view()->H() - h - kBarHeight});
    });
    scrollViewToBottom(false);
}

void ChatViewController::keyBoardHidden() {
    if (chatToolBar) chatToolBar->endEditing(true);
}

// ---------------------------------------------------------------- banner

void ChatViewController::LoadDataUser(const std::string&, const std::string& cityId) {
    // The area id travels both in the address, percent-encoded, and in the parameters. The answer
    // arrives in FeiSuccessful, which shows the banner.
    Value args = Value::object({{"area_id", cityId}});
    net::RQHttpKit::AsyncRequestApi("/area/getArea?area_id=" + percentEncode(cityId), "POST",
                                    paramDic(args), self(), handler(&ChatViewController::FeiSuccessful),
                                    handler(&ChatViewController::FeiFailure), nullptr);
}

void ChatViewController::FeiSuccessful(const Value& answer) {
    const Value& body = answer["respBody"];
    // An answer without an object body means there is no city to tell about, and the banner is
    // left out without a message.
    if (!body.isObject()) return;
    cityDic = body;
    timeDifference(body["area_timezone"].stringValue(), body["area_name"].stringValue());
}

void ChatViewController::FeiFailure(const Value& failure) { alertShowWithMsg(failure["msg"].stringValue()); }

std::string ChatViewController::localTimeText(const std::string& zone, const std::string& city, Date now) {
    // The partner's offset from the zone text (hours, possibly fractional or
    // "h:mm"); the device's from its real time zone, so half-hour zones and
    // ambiguous abbreviations such as "CST" come out right.
    std::string z = trim(zone);
    // "5:30" gives 5 + 30/60 = 5.5 hours and "-3:30" gives -3.5, as the minutes take the sign of
    // the hours. The sign is also read from the text, because "-0:30" parses as zero hours, which
    // is not below 0. Text that does not begin with a number leaves the offset at 0.
    double partnerHours = 0;
    bool ok = false;
    if (!z.empty()) {
        const char* s = z.c_str();
        char* end = nullptr;
        double v = std::strtod(s, &end);
        if (end != s) {
            ok = true;
            partnerHours = v;
            if (*end == ':') {
                double minutes = std::strtod(end + 1, nullptr);
                partnerHours += (v < 0 || z[0] == '-' ? -1 : 1) * minutes / 60.0;
            }
        }
    }
    // Offsets beyond 14 hours either way are not taken as a time zone, and the partner's clock is
    // then shown in GMT.
    if (!ok || partnerHours < -14 || partnerHours > 14) partnerHours = 0;
    int partnerMinutes = static_cast<int>(std::lround(partnerHours * 60));
    int deviceMinutes = timeZoneOffset(now) / 60;
    char zoneId[32];
    // The sign is written apart from the digits, which are made from the absolute value: -210
    // minutes become "GMT-03:30". Dividing the negative number would put a minus into the minutes
    // as well.
    std::snprintf(zoneId, sizeof zoneId, "GMT%c%02d:%02d", partnerMinutes < 0 ? '-' : '+', std::abs(partnerMinutes) / 60,
                  std::abs(partnerMinutes) % 60);
    std::string clock = formatDate(now, "HH:mm", zoneId);
    // The difference is written in hours with decimals: 330 against 480 minutes is 150 and reads
    // "2.5", while 345 against 480 is 135 and reads "2.25", from 15 * 100 / 60 = 25. The text does
    // not say who is ahead.
    int diff = std::abs(partnerMinutes - deviceMinutes);
    if (diff == 0) return city + "当地时间:" + clock + "，和你没有时差，开始制定你的专属旅程吧";
    std::string t = std::to_string(diff / 60);
    if (diff % 60 == 30) t += ".5";
    else if (diff % 60 != 0) t += "." + std::to_string(diff % 60 * 100 / 60);
    return city + "当地时间:" + clock + "，和你有" + t + "小时时差，开始制定你的专属旅程吧";
}

// Shows the partner's local time in a banner that slides out from under the navigation bar, stays
// about eight seconds and slides back. The list is moved down for that time.
void ChatViewController::timeDifference(const std::string& zone, const std::string& city) {
    std::string text = localTimeText(zone, city, currentDate());
    auto banner = std::make_shared<View>();
    banner->setBackgroundColor(Color::rgb(207, 224, 232));
    banner->accessibilityIdentifier = "localTimeBanner";
    auto label = std::make_shared<Label>(Rect{10, 5, view()->W() - 20, 20});
    label->numberOfLines = 0;
    label->font = Font::system(12);
    label->textColor = Color::rgb(31, 132, 223);
    label->lineBreakMode = LineBreakMode::WordWrap;
    label->setText(text);
    Size s = textMeasurer().measure(text, label->font, view()->W() - 20, 0, 0, true);
    label->setFrame({10, 5, view()->W() - 20, std::ceil(s.height)});
    banner->addSubview(label);
    double h = label->endY() + 5;
    // It starts fully behind the bar, with its lower edge at the bar's. The bar is raised above it
    // next, so that the banner seems to come out from underneath.
    banner->setFrame({0, kBarHeight - h, view()->W(), h});
    view()->addSubview(banner);
    if (auto bar = view()->viewWithTag(kBarTag)) view()->bringSubviewToFront(bar);
    bannerView = banner;
    std::weak_ptr<View> weak = banner;
    std::weak_ptr<TableView> table = tableView;
    // While the banner shows, the list begins below it: its first rows are not hidden.
    if (tableView) {
        // Asked before the inset changes, because the inset moves the smallest possible offset.
        // Half a point of tolerance absorbs rounding. A person reading further down keeps the
        // place; only a list at its top is scrolled to show the first row below the banner.
        const bool atTop = tableView->contentOffset().y <= tableView->minContentOffset().y + 0.5;
        EdgeInsets inset = tableView->contentInset();
        inset.top = h;
        tableView->setContentInset(inset);
        if (atTop) tableView->setContentOffset({0, -h}, true);
    }
    View::animate(0.5, [banner, h] {
        Rect f = banner->frame();
        banner->setFrame({f.x(), kBarHeight, f.width(), h});
    });
    RunLoop::main().after(8.5, [weak, table, h] {
        auto b = weak.lock();
        if (!b) return;
        if (auto t = table.lock()) {
            EdgeInsets inset = t->contentInset();
            // The room above the list is given back before the banner leaves. An offset below 0
            // would show an empty strip in its place, so the list is brought back to 0.
            inset.top = 0;
            t->setContentInset(inset);
            if (t->contentOffset().y < 0) t->setContentOffset({0, 0}, true);
        }
        View::animate(0.5, [b, h] {
            Rect f = b->frame();
            b->setFrame({f.x(), kBarHeight - h, f.width(), h});
        },
                      [weak](bool) {
                          if (auto b2 = weak.lock()) b2->removeFromSuperview();
                      });
    });
}

// ---------------------------------------------------------------- daily report

void ChatViewController::reportDailyChatIfNeeded() {
    // Reports a chat with a partner of account type 1 once per partner and local day. The marks
    // are kept as an object from uid to the day last reported, so a partner's new report replaces
    // the old entry.
    if (!conversation_) return;
    const Value& user = conversation_->ext()["user"];
    // Both readings must be 1, so a fractional value such as 1.5, whose whole part is 1, does not
    // pass.
    if (user["accType"].intValue() != 1 || user["accType"].doubleValue() != 1) return;
    std::string today = formatDate(currentDate(), "yyyy-MM-dd");
    std::string uid = user["uid"].stringValue();
    auto& defaults = UserDefaults::standard();
    Value marks = defaults.objectForKey("date_uid");
    if (!marks.isObject()) marks = Value::object();
    if (marks[uid]["date"].stringValue() == today && marks[uid]["uid"].stringValue() == uid) return;
    // The mark is written before the request leaves, so messages added while the answer is awaited
    // do not send it again. DateFailure takes the mark back.
    marks.set(uid, Value::object({{"date", today}, {"uid", uid}}));
    defaults.setObject("date_uid", marks);
    defaults.synchronize();
    dateLoadDatas();
}

void ChatViewController::dateLoadDatas() {
    if (!conversation_) return;
    Value args = Value::object({{"s_uid", conversation_->ext()["user"]["uid"].stringValue()}});
    net::RQHttpKit::AsyncRequestApi("/hx/upHxMessage", "POST", paramDic(args), self(),
                                    handler(&ChatViewController::DateSuccessful),
                                    handler(&ChatViewController::DateFailure), nullptr);
}

// Removes the partner's mark, so that the next message added to the chat tries the report again
// the same day. The failure text is shown unless loginAgainIfLapsed has taken the failure in hand.
void ChatViewController::DateFailure(const Value& failure) {
    std::string uid = conversation_ ? conversation_->ext()["user"]["uid"].stringValue() : std::string();
    auto& defaults = UserDefaults::standard();
    Value marks = defaults.objectForKey("date_uid");
    if (marks.isObject()) {
        marks.remove(uid);
        defaults.setObject("date_uid", marks);
        defaults.synchronize();
    }
    if (!loginAgainIfLapsed(failure)) alertShowWithMsg(failure["msg"].stringValue());
}

void ChatViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    // The report that met the lapsed login is sent again now that the login has succeeded.
    dateLoadDatas();
}

// ---------------------------------------------------------------- messaging client

void ChatViewController::didReceiveMessage(const MessagePtr& message) {
    // The client reports messages of other conversations too; those are not for this screen.
    if (!message || message->conversationChatter != chatter_) return;
    addMessage(message);
    // Receipt and read mark are decided separately: a picture or voice counts as read in the
    // conversation as soon as the chat is in view, but its receipt waits until it is opened.
    if (shouldAckMessage(message, false)) sendHasReadResponseForMessages({message});
    if (shouldMarkMessageAsRead()) markMessagesAsRead({message});
}

void ChatViewController::didReceiveCmdMessage(const MessagePtr& message) {
    if (message && message->conversationChatter == chatter_) chathint::showHint(Bundle::main().localizedString("receiveCmd"));
}

void ChatViewController::didReceiveOfflineMessages(const std::vector<MessagePtr>& list) {
    if (list.empty()) return;
    if (shouldMarkMessageAsRead() && conversation_) conversation_->markAllMessagesAsRead();
    resetTimeMark();
    // Loads the newest messages anew, as many as were shown plus those that came: 20 shown and 5
    // new ask for 25. The list may hold messages of other chats, in which case a few older ones of
    // this chat come along and nothing shown before is lost.
    loadMoreMessagesFrom(nullptr, messages_.size() + list.size(), false);
}

void ChatViewController::didSendMessage(const MessagePtr& message, const std::optional<ChatError>&) {
    // The row's model reads the client's message, so its state is current.
    (void)message;
    tableView->reloadData();
}

void ChatViewController::didReceiveHasReadResponse(const ReadReceipt&) { tableView->reloadData(); }

void ChatViewController::didReceiveMessageRejected(const std::string& messageId, const std::string& chatter,
                                                   const std::optional<ChatError>& error) {
    if (!error || chatter != chatter_) return;
    auto row = rowOfMessageId(messageId);
    if (row) {
        auto msg = dataSource_[*row].model->message;
        // The state is set on the message itself, and the row is then rebuilt from it.
        msg->deliveryState = DeliveryState::Failed;
        reloadTableViewDataWithMessage(msg);
    }
    if (error->code == chaterror::MessageForbiddenWords)
        chathint::showHint(Bundle::main().localizedString("message.forbiddenWords"),
                           50 - (chatToolBar ? chatToolBar->H() : 46));
}

void ChatViewController::didMessageAttachmentsStatusChanged(const MessagePtr& message,
                                                            const std::optional<ChatError>& error) {
    if (error || !message || !message->firstBody()) return;
    const MessageBody& b = *message->firstBody();
    // The row is rebuilt when the part it shows has arrived: the thumbnail of a picture or video,
    // or the file of a voice. Progress on anything else leaves the table alone.
    bool refresh = ((b.kind == BodyKind::Image || b.kind == BodyKind::Video) &&
                    b.thumbnailDownloadState == DownloadState::Succeeded) ||
                   (b.kind == BodyKind::Voice && b.attachmentDownloadState == DownloadState::Succeeded);
    if (refresh) reloadTableViewDataWithMessage(message);
}

void ChatViewController::didFetchingMessageAttachments(const MessagePtr&, double progress) {
    std::fprintf(stderr, "didFetchingMessageAttachment: %f\n", progress);
}

void ChatViewController::stopVideoCaptureIfMovies() {
    if (imagePicker_ && !imagePicker_->mediaTypes.empty() && imagePicker_->mediaTypes.front() == kMediaTypeMovie)
        imagePicker_->stopVideoCapture();
}

// The root screen signs out on both; the chat only ends a movie capture.
void ChatViewController::didLoginFromOtherDevice() { stopVideoCaptureIfMovies(); }

void ChatViewController::didRemovedFromServer() { stopVideoCaptureIfMovies(); }

void ChatViewController::leaveScreen(bool animated) {
    // Without a navigation controller there is nothing to leave. Screens above the chat are
    // removed without animation, so that at most one transition is seen.
    auto nav = navigationController();
    if (!nav) return;
    auto me = shared_from_this();
    // Whatever this screen pushed goes first, then the screen itself.
    if (nav->topViewController() != me) nav->popToViewController(me, false);
    nav->popViewControllerAnimated(animated);
}

void ChatViewController::didLeaveGroup(const Group& group, GroupLeaveReason, const std::optional<ChatError>&) {
    if (isChatGroup() && group.groupId == chatter_) leaveScreen(false);
}

void ChatViewController::groupDidUpdateInfo(const Group& group, const std::optional<ChatError>& error) {
    if (!error && isChatGroup() && group.groupId == chatter_ && titleLab) titleLab->setText(group.groupSubject);
}

// The chat-room hints are formats of the string table, filled with the occupant (where one) and the room.
void ChatViewController::chatroomOccupantDidJoin(const Chatroom& chatroom, const std::string& username) {
    chathint::showHint(format(Bundle::main().localizedString("chatroom.join"), username, chatroom.chatroomId));
}

void ChatViewController::chatroomOccupantDidLeave(const Chatroom& chatroom, const std::string& username) {
    chathint::showHint(format(Bundle::main().localizedString("chatroom.leave"), username, chatroom.chatroomId));
}

void ChatViewController::beKickedOutFromChatroom(const Chatroom& chatroom, int) {
    if (chatroom.chatroomId != chatter_) return;
    // Set before leaving, because the destructor reads it to decide whether the room still has to
    // be left and its conversation removed.
    isKicked = true;
    chathint::showHint(format(Bundle::main().localizedString("chatroom.remove"), chatroom.chatroomId));
    leaveScreen(true);
}

void ChatViewController::callSessionStatusChanged(const CallSession&, CallStatusChangedReason reason,
                                                  const std::optional<ChatError>&) {
    // A call session reporting the Null reason silences a voice message that is playing, so that
    // the two do not sound at once.
    if (reason == CallStatusChangedReason::Null && IMCDDeviceManager::sharedInstance().isPlaying())
        stopAudioPlayingWithChangeCategory(false);
}

// ---------------------------------------------------------------- table

int ChatViewController::numberOfRowsInSection(TableView&, int) { return static_cast<int>(dataSource_.size()); }

TableViewCellPtr ChatViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& indexPath) {
    size_t row = static_cast<size_t>(indexPath.row);
    // The table may ask for a row that has gone meanwhile; it gets no cell here, and a height of 0
    // in heightForRowAtIndexPath.
    if (row >= dataSource_.size()) return nullptr;
    const Row& r = dataSource_[row];
    if (r.isTime()) {
        auto cell = std::dynamic_pointer_cast<IMChatTimeCell>(tv.dequeueReusableCellWithIdentifier("MessageCellTime"));
        if (!cell) cell = std::make_shared<IMChatTimeCell>("MessageCellTime");
        cell->setTimeText(r.time);
        return cell;
    }
    // The identifier is derived from the model, so a reused cell was built for the same kind of
    // message. Time rows have an identifier of their own.
    std::string id = IMChatViewCell::cellIdentifierForMessageModel(*r.model);
    auto cell = std::dynamic_pointer_cast<IMChatViewCell>(tv.dequeueReusableCellWithIdentifier(id));
    if (!cell) cell = IMChatViewCell::initWithMessageModel(r.model, id);
    // Set each time the row is shown, since formatting on the queue makes the model without a
    // conversation. It comes before setMessageModel, so the cell finds it there.
    r.model->conversation = conversation_;
    cell->setMessageModel(r.model);
    return cell;
}

// Time rows are 40 high; for a message the cell class works the height out from the model, without
// a cell being made. Both methods must see the same rows, which is why rows change on the main
// thread and a table update follows.
std::optional<double> ChatViewController::heightForRowAtIndexPath(TableView&, const IndexPath& indexPath) {
    size_t row = static_cast<size_t>(indexPath.row);
    if (row >= dataSource_.size()) return 0.0;
    if (dataSource_[row].isTime()) return 40.0;
    return IMChatViewCell::tableViewHeightForRowWithObject(*dataSource_[row].model);
}

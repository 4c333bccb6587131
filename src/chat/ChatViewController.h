#pragma once
// The one-to-one conversation screen: the partner's title and local-time
// banner, the message table in pages of 20 with time rows, the input bar
// with emoticons, pictures and voice, keyword shielding, delivery and read
// states, the copy and delete menu, bubble taps and voice playback, and the
// daily report of chats with guides. Formatting messages into rows runs on
// the screen's serial message queue; everything else, and every change of the
// lists and the table, runs on the main thread.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "chat/ChatBubbles.h"
#include "chat/ChatHelpers.h"
#include "chat/DXMessageToolBar.h"
#include "chat/IMCDDeviceManager.h"
#include "chat/LocationViewController.h"
#include "chat/MessageModel.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/ImagePicker.h"
#include "platform/services/ChatClient.h"
#include "platform/ui/Application.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/PullRefresh.h"
#include "platform/ui/TableView.h"
#include "screenkit/YTBaseViewController.h"

// What a chat screen may ask of its optional delegate; a nullopt answer
// means the delegate does not offer the operation.
class ChatViewControllerDelegate {
public:
    virtual ~ChatViewControllerDelegate() = default;
    virtual std::optional<std::string> nickNameWithChatter(const std::string& chatter) { return std::nullopt; }
    virtual std::optional<std::string> avatarWithChatter(const std::string& chatter) { return std::nullopt; }
};

class ChatViewController : public YTBaseViewController,
                           public plat::ChatClientDelegate,
                           public plat::TableViewDataSource,
                           public plat::TableViewDelegate,
                           public plat::RefreshHeaderDelegate,
                           public DXMessageToolBarDelegate,
                           public DXChatBarMoreViewDelegate,
                           public IMCDDeviceManagerDelegate,
                           public plat::ImagePickerControllerDelegate,
                           public LocationViewDelegate,
                           public ChatEventResponder,
                           public HudKeeper {
public:
    static constexpr size_t kPageSize = 20;
    static constexpr int64_t kBarTag = 600;
    static constexpr const char* kServiceTitle = "云途星球客服";

    // The group flag as the conversation type (false one-to-one, true group).
    ChatViewController(const std::string& chatter, bool isGroup) : ChatViewController(chatter, isGroup ? 1 : 0) {}
    // 0 one-to-one, 1 group, 2 chat room.
    ChatViewController(const std::string& chatter, int conversationType);
    ~ChatViewController() override;
    static std::shared_ptr<ChatViewController> initWithChatter(const std::string& chatter, bool isGroup) {
        return std::make_shared<ChatViewController>(chatter, isGroup);
    }
    static std::shared_ptr<ChatViewController> initWithChatter(const std::string& chatter, int conversationType) {
        return std::make_shared<ChatViewController>(chatter, conversationType);
    }
    PLAT_CLASS_NAME(ChatViewController)

    // A table row: a time text, or a message model.
    struct Row {
        std::string time;
        MessageModelPtr model;
        bool isTime() const { return !model; }
    };

    const std::string& chatter() const { return chatter_; }
    bool isGroup() const { return conversationType != 0; }
    bool isChatGroup() const { return isGroup(); }
    int messageType() const { return conversationType < 3 ? conversationType : 0; }
    plat::ConversationPtr conversation() const { return conversation_; }
    const std::vector<plat::MessagePtr>& messages() const { return messages_; }
    const std::vector<Row>& dataSource() const { return dataSource_; }
    plat::TableViewPtr tableView;
    std::shared_ptr<plat::RefreshHeaderView> slimeView;
    std::shared_ptr<DXMessageToolBar> chatToolBar;
    std::shared_ptr<plat::ImagePickerController> imagePicker();
    std::string textMessage;
    int conversationType = 0;
    bool isInvisible = false;
    bool isScrollToBottom = true;
    bool isPlayingAudio = false;
    // Carried for group and chat-room conversations, which the application never opens.
    bool isKicked = false;
    bool isRobot = false;
    std::string nameNumberStr;
    std::weak_ptr<ChatViewControllerDelegate> delelgate;
    // The application's delegate (it owns the answer cache).
    std::weak_ptr<plat::ApplicationDelegate> myAppDelegate;
    plat::Value cityDic;
    // Formats messages into rows; made when the view loads.
    std::shared_ptr<plat::DispatchQueue> messageQueue;
    // The date of the last time row. Read and moved only on the message
    // queue, in the order of the work given to it.
    std::optional<plat::Date> chatTagDate;
    // The long-press menu: the system's shared menu and its two items, made once.
    plat::MenuController* menuController = nullptr;
    plat::MenuItemPtr copyMenuItem, deleteMenuItem;
    std::optional<size_t> longPressIndexPath;
    std::shared_ptr<plat::View> bannerView;
    // Voice play state and the picture browser: the shared read manager.
    MessageReadManager& messageReadManager();

    // ---- life ----
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void back();
    // Remembers a joined room under "OnceJoinedChatrooms_<own account>".
    void saveChatroom(const plat::Chatroom& chatroom);
    void hideImagePicker();
    void showRoomContact();

    // ---- notifications ----
    // From "RemoveAllMessages" (acts only in a group conversation that the
    // notification names), or from anything else (nullptr: asks first).
    void removeAllMessages(const plat::Notification* notification = nullptr);
    void exitGroup();
    // The notification's object is the id of a message already in the conversation.
    void insertCallMessage(const plat::Notification& notification);
    void applicationDidEnterBackground();
    void handleCallNotification(const plat::Notification& notification);

    // ---- list ----
    // The page of messages before `before` in the conversation's order; with
    // before null, its newest page (never bounded by the device's clock).
    void loadMoreMessagesFrom(const plat::MessagePtr& before, size_t count, bool append);
    void addMessage(const plat::MessagePtr& message);
    void reloadTableViewDataWithMessage(const plat::MessagePtr& message);
    void scrollViewToBottom(bool animated);
    void reloadData();
    // On the message queue: the rows of messages copied on the main thread.
    std::vector<Row> formatMessages(const std::vector<MessageModelManager::Source>& list);
    std::vector<Row> formatMessage(const MessageModelManager::Source& message);
    bool shouldAckMessage(const plat::MessagePtr& message, bool read) const;
    void sendHasReadResponseForMessages(const std::vector<plat::MessagePtr>& list);
    void markMessagesAsRead(const std::vector<plat::MessagePtr>& list);
    bool shouldMarkMessageAsRead() const;
    void setIsInvisible(bool invisible);
    void downloadMessageAttachments(const plat::MessagePtr& message);
    void handleLongPress(const plat::GestureRecognizerPtr& recognizer);
    // Opens the menu for a message row (what a long press on it does).
    bool showMenuForRow(size_t row);
    // The menu over the view (a row's bubble): copy and delete for a text
    // message, delete alone for any other kind.
    void showMenuViewController(const std::shared_ptr<plat::View>& showInView, size_t indexPath, int messageType);
    void copyMenuAction();
    void deleteMenuAction();

    // ---- text ----
    void didSendText(const std::string& text) override;
    void sendTextMessage(const std::string& text);
    void keyWordView(const std::string& note);

    // ---- pictures, voice ----
    void moreViewPhotoAction(DXChatBarMoreView&) override;
    void moreViewTakePicAction(DXChatBarMoreView&) override;
    void moreViewLocationAction(DXChatBarMoreView&) override;
    void imagePickerDidFinishPicking(plat::ImagePickerController& picker, const plat::PickedMedia& media) override;
    void imagePickerDidCancel(plat::ImagePickerController& picker) override;
    void didStartRecordingVoiceAction(const std::shared_ptr<plat::View>& recordView) override;
    void didCancelRecordingVoiceAction(const std::shared_ptr<plat::View>& recordView) override;
    void didFinishRecoingVoiceAction(const std::shared_ptr<plat::View>& recordView) override;
    void sendImageMessage(const plat::ImagePtr& image);
    void sendAudioMessage(const plat::MessageBody& voice);
    void sendVideoMessage(const plat::MessageBody& video);
    void sendLocationLatitude(double latitude, double longitude, const std::string& address) override;
    void moreViewAudioCallAction(DXChatBarMoreView&) override;
    void moreViewVideoCallAction(DXChatBarMoreView&) override;
    void didInterruptionRecordAudio();
    bool canRecord();
    // The movie exported to an MPEG-4 file beside it; nullopt when it cannot be.
    std::optional<std::string> convert2Mp4(const std::string& movieURL);
    // "%d%d": whole seconds, then a random number below 100000.
    static std::string voiceFileName(double secondsSince1970, unsigned random);

    // ---- taps ----
    void routerEventWithName(const std::string& name, const ChatEventInfo& info) override;
    void chatAudioCellBubblePressed(const MessageModelPtr& model);
    // Plays the voice; one whose file is gone or does not play is fetched
    // from the relay once more, else the person is told.
    void playVoice(const MessageModelPtr& model, bool fetchedAgain, bool wasPlayed);
    void voiceDidNotPlay(const MessageModelPtr& model, bool fetchedAgain, bool wasPlayed);
    void chatImageCellBubblePressed(const MessageModelPtr& model);
    void chatVideoCellPressed(const MessageModelPtr& model);
    void chatLocationCellBubblePressed(const MessageModelPtr& model);
    // An avatar tap: accepted, and nothing more.
    virtual void chatHeadImagePressed(const MessageModelPtr& model);
    // A link tap: the address opens outside the application.
    virtual void chatTextCellUrlPressed(const std::string& url);
    void playVideoWithVideoPath(const std::string& videoPath);
    void proximitySensorChanged(bool isCloseToUser) override;
    void stopAudioPlayingWithChangeCategory(bool changeCategory);

    // ---- bar ----
    void inputTextViewWillBeginEditing(plat::TextView&) override;
    void didChangeFrameToHeight(double height) override;
    void keyBoardHidden();

    // ---- banner and report ----
    void LoadDataUser(const std::string& uid, const std::string& cityId);
    void FeiSuccessful(const plat::Value& answer);
    void FeiFailure(const plat::Value& failure);
    void timeDifference(const std::string& zone, const std::string& city);
    // The banner's text for a zone text ("8", "-5", "5.5", "5:30") at a time.
    static std::string localTimeText(const std::string& zone, const std::string& city, plat::Date now);
    void dateLoadDatas();
    void DateSuccessful(const plat::Value&) {}
    void DateFailure(const plat::Value& failure);
    void LoginSuccessful(const plat::Value& answer) override;
    void reportDailyChatIfNeeded();

    // ---- messaging client ----
    void didReceiveMessage(const plat::MessagePtr& message) override;
    void didReceiveCmdMessage(const plat::MessagePtr& message) override;
    void didReceiveOfflineMessages(const std::vector<plat::MessagePtr>& messages) override;
    void didSendMessage(const plat::MessagePtr& message, const std::optional<plat::ChatError>& error) override;
    void didReceiveHasReadResponse(const plat::ReadReceipt& receipt) override;
    void didReceiveMessageRejected(const std::string& messageId, const std::string& chatter,
                                   const std::optional<plat::ChatError>& error) override;
    void didMessageAttachmentsStatusChanged(const plat::MessagePtr& message,
                                            const std::optional<plat::ChatError>& error) override;
    void didFetchingMessageAttachments(const plat::MessagePtr& message, double progress) override;
    void didLoginFromOtherDevice() override;
    void didRemovedFromServer() override;
    void didLeaveGroup(const plat::Group& group, plat::GroupLeaveReason reason,
                       const std::optional<plat::ChatError>& error) override;
    void groupDidUpdateInfo(const plat::Group& group, const std::optional<plat::ChatError>& error) override;
    void chatroomOccupantDidJoin(const plat::Chatroom& chatroom, const std::string& username) override;
    void chatroomOccupantDidLeave(const plat::Chatroom& chatroom, const std::string& username) override;
    void beKickedOutFromChatroom(const plat::Chatroom& chatroom, int reason) override;
    void callSessionStatusChanged(const plat::CallSession& session, plat::CallStatusChangedReason reason,
                                  const std::optional<plat::ChatError>& error) override;

    // ---- table ----
    int numberOfRowsInSection(plat::TableView& tv, int section) override;
    plat::TableViewCellPtr cellForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override;
    bool canEditRowAtIndexPath(plat::TableView&, const plat::IndexPath&) override { return false; }
    void scrollViewDidScroll(plat::ScrollView& sv) override;
    void scrollViewDidEndDragging(plat::ScrollView& sv, bool willDecelerate) override;
    void refreshViewDidLoading(plat::RefreshHeaderView& header) override;

private:
    // Work on the message queue whose result `then` takes on the main thread
    // while the screen lives.
    template <class R>
    void onMessageQueue(std::function<R()> work, std::function<void(ChatViewController&, R)> then);
    std::vector<MessageModelManager::Source> sourcesOf(const std::vector<plat::MessagePtr>& list) const;
    void resetTimeMark();
    // Main thread: the rows a page, an added message or a rebuild made.
    void showPage(const std::vector<plat::MessagePtr>& page, std::vector<Row> rows, bool append);
    void showAddedRows(std::vector<Row> rows);
    void showRebuiltRows(std::vector<Row> rows);
    void showRebuiltModel(const MessageModelPtr& model);
    // Names from the optional delegate (a main-thread object).
    void nameModel(MessageModel& model) const;
    // Rows of messages removed while they were being formatted go, with a
    // time row then left over.
    void keepShownMessages();
    // Account events: a movie being captured by the picker is stopped.
    void stopVideoCaptureIfMovies();
    // Off the stack, as a group left or a room the account was removed from asks.
    void leaveScreen(bool animated);
    void setupTable();
    void setupToolBar();
    void applicationDidBecomeActive();
    std::optional<size_t> rowOfMessageId(const std::string& messageId) const;
    plat::Date messageDate(const plat::Message& m) const;
    void hideMenu();
    void observe(const char* name, std::function<void(const plat::Notification&)> handler);
    // Empties the conversation, the messages and the rows.
    void clearAllMessages();
    // Picked movie: exported, the pick's copy deleted, the video sent.
    void sendPickedMovie(const std::string& movieURL);
    // Rows whose thumbnail could not be read fetch it again from where the
    // message names it, once a message on this screen (a copy that is
    // itself broken is not fetched over and over).
    void fetchUnreadableThumbnails(const std::vector<MessageModelPtr>& models);

    std::string chatter_;
    plat::ConversationPtr conversation_;
    std::vector<plat::MessagePtr> messages_;
    std::vector<Row> dataSource_;
    std::shared_ptr<plat::ImagePickerController> imagePicker_;
    MessageReadManager* messageReadManager_ = nullptr;
    std::shared_ptr<int> observerToken_ = std::make_shared<int>(0);
    std::set<std::string> thumbnailsFetchedAgain_;  // message ids
};

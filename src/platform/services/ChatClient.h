#pragma once
// Stand-in for the instant-messaging client: registration, log-in and
// automatic log-in, conversations by partner account with an extension,
// messages with five body kinds, a local store in SQLite under the data
// directory, and delegate callbacks, always delivered on the main run loop.
// Tests and the driver play the service's side through the "other side"
// calls and read back what the application asked. Passwords are never kept,
// recorded or logged.
//
// Given a messaging service (setServiceUrl: the sample server's relay), the
// client talks to it through the HTTP client: log-in, log-off, sends with
// their files, read receipts and attachment downloads go there, and what the
// service holds for the account (messages, read receipts, the end of the
// session by a log-in elsewhere) comes back by polling. What waited while
// the account was away arrives as offline messages at the next log-in. The
// service's session token is kept in the client's own owner-only store.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/services/ChatOutbox.h"
#include "platform/store/Database.h"

namespace plat {

class Image;

// Error codes the application tells apart.
namespace chaterror {
inline constexpr int NotFound = 404;               // unknown account
inline constexpr int ServerNotReachable = 1003;
inline constexpr int ServerTimeout = 1004;
inline constexpr int AuthenticationFailure = 1005;  // wrong password
inline constexpr int MessageForbiddenWords = 1014;
inline constexpr int NetworkNotConnected = 1036;
inline constexpr int NotLoggedIn = 1100;
inline constexpr int SendFailed = 1200;
inline constexpr int AttachmentNotFound = 1300;
}  // namespace chaterror

struct ChatError {
    int code = 0;
    std::string description;
    bool operator==(const ChatError&) const = default;
};

// Body kinds, as the application numbers them.
enum class BodyKind : int { None = 0, Text = 1, Image = 2, Video = 3, Location = 4, Voice = 5 };
// Delivery state of a message: 0 waiting, 1 being delivered, 2 delivered, 3 failed.
enum class DeliveryState : int { Pending = 0, Delivering = 1, Delivered = 2, Failed = 3 };
// Download state of an attachment or thumbnail: 0 under way, 1 done, 2 failed, 3 not started.
enum class DownloadState : int { Downloading = 0, Succeeded = 1, Failed = 2, Pending = 3 };
// Conversation kind of a message: 0 one-to-one, 1 group, 2 chat room.
enum class ChatType : int { Chat = 0, GroupChat = 1, ChatRoom = 2 };

struct MessageBody {
    BodyKind kind = BodyKind::None;
    std::string text;                     // text
    std::string displayName;              // image, voice, video ("image", "audio", "video.mp4")
    std::string remotePath, localPath;    // image, voice, video
    std::string secret;
    long long fileLength = 0;             // bytes
    double width = 0, height = 0;         // image, video
    std::string thumbnailRemotePath, thumbnailLocalPath;  // image, video
    double thumbnailWidth = 0, thumbnailHeight = 0;
    int duration = 0;                     // voice, video: whole seconds
    double latitude = 0, longitude = 0;   // location
    std::string address;
    double compressionQuality = 1;        // image: JPEG quality the picture was encoded with
    DownloadState attachmentDownloadState = DownloadState::Succeeded;
    DownloadState thumbnailDownloadState = DownloadState::Succeeded;

    static MessageBody makeText(std::string text);
    // A local file to send; the download states say it is here.
    static MessageBody makeImageFile(std::string localPath, std::string displayName = "image");
    static MessageBody makeVoice(std::string localPath, std::string displayName, int durationSeconds);
    static MessageBody makeVideo(std::string localPath, std::string displayName = "video.mp4");
    static MessageBody makeLocation(double latitude, double longitude, std::string address);
    // From an exported body dictionary ("url", "secret", "filename",
    // "file_length", "size": {"width", "height"}, "length"): a remote
    // attachment not fetched yet. Kind Image or Voice (others as given).
    static MessageBody fromDictionary(BodyKind kind, const Value& dict);

    // The store's form; fromValue never throws on odd input.
    Value toValue() const;
    static MessageBody fromValue(const Value& v);
};

class Message {
public:
    std::string messageId;
    std::string from, to;
    std::string conversationChatter;   // the partner's account (one-to-one)
    ChatType chatType = ChatType::Chat;
    std::string groupSenderName;
    long long timestamp = 0;           // ms since 1970
    bool isRead = false;
    bool isReadAcked = false;          // read receipt sent (received) or got (sent)
    bool isDeliveredAcked = false;
    bool isEncrypted = false;
    DeliveryState deliveryState = DeliveryState::Pending;
    std::vector<MessageBody> bodies;
    Value ext;                         // null when none

    bool isGroup() const { return chatType != ChatType::Chat; }
    // The first body's kind, None without bodies.
    BodyKind kind() const { return bodies.empty() ? BodyKind::None : bodies.front().kind; }
    const MessageBody* firstBody() const { return bodies.empty() ? nullptr : &bodies.front(); }
    MessageBody* firstBody() { return bodies.empty() ? nullptr : &bodies.front(); }

    // A message to send: to the account, one body, a fresh id.
    static std::shared_ptr<Message> make(const std::string& to, MessageBody body, ChatType type = ChatType::Chat,
                                         Value ext = {});
    // A message as rebuilt from an export (history sync): the given id.
    static std::shared_ptr<Message> make(std::string messageId, std::string from, std::string to,
                                         std::vector<MessageBody> bodies);
    static std::string newMessageId();
};
using MessagePtr = std::shared_ptr<Message>;

class ChatClient;

// One conversation with a partner account. Its messages are the client's
// objects: the same Message object is handed out every time, so a delivery
// state read from it is current.
class Conversation : public std::enable_shared_from_this<Conversation> {
public:
    const std::string& chatter() const { return chatter_; }
    // The account whose conversation this is, signed in or not.
    const std::string& owner() const { return owner_; }
    bool isGroup() const { return group_; }
    ChatType conversationType() const { return group_ ? ChatType::GroupChat : ChatType::Chat; }

    const Value& ext() const { return ext_; }
    // Kept in the local store.
    void setExt(Value ext);

    int unreadMessagesCount() const;
    // Oldest first.
    std::vector<MessagePtr> loadAllMessages() const;
    // At most count messages older than beforeTimestamp (ms), oldest first.
    std::vector<MessagePtr> loadNumbersOfMessages(size_t count, long long beforeTimestamp) const;
    // At most count messages that come before `before` in the conversation's
    // order (time, then the order the store took them in), oldest first; with
    // before null, the newest ones, whatever the device's clock says. Messages
    // of one time are never split or repeated across pages.
    std::vector<MessagePtr> loadMessagesBefore(size_t count, const MessagePtr& before) const;
    MessagePtr latestMessage() const;
    MessagePtr latestMessageFromOthers() const;
    // The newest message sent by that account; nullptr when there is none.
    MessagePtr latestMessageFrom(const std::string& sender) const;
    MessagePtr messageWithId(const std::string& messageId) const;
    size_t messageCount() const;

    void markAllMessagesAsRead();
    bool markMessageAsRead(const std::string& messageId);
    // Adds a message to this conversation and the store (the conversation's
    // account becomes the message's); a message with a known id replaces it.
    void addMessage(const MessagePtr& message);
    void insertMessage(const MessagePtr& message) { addMessage(message); }
    // Writes a changed message (its ext, flags, state) back to the store.
    bool updateMessage(const MessagePtr& message);
    bool removeMessage(const std::string& messageId);
    void removeAllMessages();

private:
    friend class ChatClient;
    Conversation(ChatClient* client, std::weak_ptr<bool> alive, std::string chatter, bool group)
        : client_(client), alive_(std::move(alive)), chatter_(std::move(chatter)), group_(group) {}
    // The client, or nullptr once it is gone.
    ChatClient* client() const { return alive_.expired() ? nullptr : client_; }
    void sortMessages();
    // A conversation read from the store keeps its history there until a
    // caller asks for all of it: log-in and a page of the newest messages do
    // not grow with the history's length.
    const std::vector<MessagePtr>& all() const;
    bool inStore() const;
    // Rows of this conversation matching the condition (in the order given,
    // or any when null), as the objects already
    // handed out for those ids where they are still held.
    std::vector<MessagePtr> query(const std::string& condition, const std::vector<SqlValue>& params,
                                  const char* order, long long limit) const;
    MessagePtr intern(MessagePtr fresh) const;
    ChatClient* client_;
    std::weak_ptr<bool> alive_;
    std::string chatter_;
    bool group_;
    Value ext_;
    std::string owner_;                 // the account whose store rows these are
    mutable bool loaded_ = true;        // messages_ holds the whole history
    mutable std::vector<MessagePtr> messages_;  // oldest first
    mutable std::unordered_map<std::string, std::weak_ptr<Message>> handed_;  // while not loaded
    // The newest message of each sender asked for (rows draw avatars from it), while not loaded.
    mutable std::unordered_map<std::string, MessagePtr> latestFrom_;
};
using ConversationPtr = std::shared_ptr<Conversation>;

// A chat room as the client names it.
struct Chatroom {
    std::string chatroomId;
    std::string chatroomSubject;
};

// A group as the client names it.
struct Group {
    std::string groupId;
    std::string groupSubject;
};

// Why the account is no longer in a group.
enum class GroupLeaveReason : int { BeRemoved = 0, Destroyed = 1, UserLeave = 2 };

// A call the client places or takes, as its state callback names it.
struct CallSession {
    std::string sessionId;
    std::string remoteUsername;
};
// Why a call's state changed: 0 none in particular, then the other side
// offline, no answer, hung up, refused, busy, a failure.
enum class CallStatusChangedReason : int { Null = 0, Offline = 1, NoResponse = 2, Hangup = 3, Reject = 4, Busy = 5, Failure = 6 };

struct ReadReceipt {
    std::string messageId;
    std::string chatter;  // who read it
};

// Every callback is optional and comes on the main run loop, never inline.
class ChatClientDelegate {
public:
    virtual ~ChatClientDelegate() = default;
    virtual void willAutoLoginWithInfo(const Value& info, const std::optional<ChatError>& error) {}
    virtual void didAutoLoginWithInfo(const Value& info, const std::optional<ChatError>& error) {}
    virtual void didReceiveMessage(const MessagePtr& message) {}
    virtual void didReceiveCmdMessage(const MessagePtr& message) {}
    virtual void willReceiveOfflineMessages() {}
    virtual void didReceiveOfflineMessages(const std::vector<MessagePtr>& messages) {}
    virtual void didFinishedReceiveOfflineMessages() {}
    // The account's conversations were read anew (its store made afresh after damage).
    virtual void didUpdateConversationList(const std::vector<ConversationPtr>& conversations) {}
    virtual void didAutoReconnectFinishedWithError(const std::optional<ChatError>& error) {}
    virtual void didLoginFromOtherDevice() {}
    virtual void didRemovedFromServer() {}
    virtual void didSendMessage(const MessagePtr& message, const std::optional<ChatError>& error) {}
    virtual void didReceiveHasReadResponse(const ReadReceipt& receipt) {}
    virtual void didReceiveMessageRejected(const std::string& messageId, const std::string& chatter,
                                           const std::optional<ChatError>& error) {}
    virtual void didMessageAttachmentsStatusChanged(const MessagePtr& message, const std::optional<ChatError>& error) {}
    virtual void didFetchingMessageAttachments(const MessagePtr& message, double progress) {}
    // Groups: the account left one (or was removed from it), or its details changed.
    virtual void didLeaveGroup(const Group& group, GroupLeaveReason reason, const std::optional<ChatError>& error) {}
    virtual void groupDidUpdateInfo(const Group& group, const std::optional<ChatError>& error) {}
    // Chat rooms: someone came in or went out; the account was removed (reason 0).
    virtual void chatroomOccupantDidJoin(const Chatroom& chatroom, const std::string& username) {}
    virtual void chatroomOccupantDidLeave(const Chatroom& chatroom, const std::string& username) {}
    virtual void beKickedOutFromChatroom(const Chatroom& chatroom, int reason) {}
    // Calls: a call's state changed.
    virtual void callSessionStatusChanged(const CallSession& session, CallStatusChangedReason reason,
                                          const std::optional<ChatError>& error) {}
};

class ChatClient {
public:
    using LoginCompletion = std::function<void(const Value& loginInfo, const std::optional<ChatError>& error)>;
    using ErrorCompletion = std::function<void(const std::optional<ChatError>& error)>;
    using MessageCompletion = std::function<void(const MessagePtr& message, const std::optional<ChatError>& error)>;

    static ChatClient& shared();
    // A client of its own (tests: a second client over the same data
    // directory sees what the first stored). The store opens on first use
    // under AppDirs::library().
    ChatClient();
    // A client whose store and files live in that folder instead of the data
    // directory's (a second device in one test process).
    explicit ChatClient(std::string storeDirectory);
    ~ChatClient();
    ChatClient(const ChatClient&) = delete;
    ChatClient& operator=(const ChatClient&) = delete;

    // --- The messaging service ---
    // "http://HOST:PORT" of the service; empty (the default): none, and the
    // client answers by itself as above. Each poll is held by the service up
    // to holdSeconds; with 0 the client polls every pollSeconds of the run
    // loop's clock instead (tests, on the manual clock). A send or a read
    // receipt the service has not answered within trySeconds is tried again
    // (ChatOutbox.h).
    void setServiceUrl(std::string url, double holdSeconds = 20, double pollSeconds = 1, double trySeconds = 30);
    const std::string& serviceUrl() const { return serviceUrl_; }
    bool hasService() const { return !serviceUrl_.empty(); }

    // --- Set-up and the application's life (recorded) ---
    void registerSDKWithAppKey(const std::string& appKey, const std::string& apnsCertName);
    void applicationDidFinishLaunching(const Value& launchOptions);
    void enableUncaughtExceptionHandler();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    // Also ends the run's polling and closes the store for the rest of the run.
    void applicationWillTerminate();
    void applicationDidBecomeActive();
    void applicationWillResignActive();
    void bindDeviceToken(const std::vector<uint8_t>& deviceToken);
    void didFailToRegisterForRemoteNotifications(const std::string& error);

    // --- Account ---
    // Answers on the main run loop: info {"username": account} and no error, or an error.
    void login(const std::string& account, const std::string& password, LoginCompletion completion);
    bool isLoggedIn() const;
    // {"username": account} while logged in, else null.
    Value loginInfo() const;
    std::string currentUsername() const;
    // Kept in the store: a later client over the same directory starts logged
    // in to the last account while the switch is on.
    void setIsAutoLoginEnabled(bool on);
    bool isAutoLoginEnabled() const;
    // Ends the sign-in at once: what it still had going stops where it is
    // and stays the account's (being delivered, sent at its next sign-in);
    // the rest answers later.
    void logoff(bool unbindDeviceToken, ErrorCompletion completion = {});

    // --- Push display ---
    // 0 a summary only, 1 the message text.
    void setPushDisplayStyle(int style);
    int pushDisplayStyle() const;
    void setPushNickname(const std::string& nickname);
    const std::string& pushNickname() const { return pushNickname_; }

    // --- Conversations (of the logged-in account) ---
    ConversationPtr conversationForChatter(const std::string& chatter, bool isGroup = false);
    // Nullptr when there is none.
    ConversationPtr existingConversation(const std::string& chatter) const;
    // Reads the store; the result also becomes conversations().
    std::vector<ConversationPtr> loadAllConversationsFromDatabase();
    const std::vector<ConversationPtr>& conversations() const { return conversations_; }
    void loadDataFromDatabase();
    bool removeConversationByChatter(const std::string& chatter, bool deleteMessages, bool append2Chat = true);
    int unreadMessagesCount() const;

    // --- Messages ---
    // Stores the message (being delivered) in its partner's conversation and
    // answers on the main run loop: delivered, or failed while sends fail.
    // With a service, a message stays being delivered through a stall and
    // fails only when the service refuses it or its tries run out
    // (ChatOutbox.h); its read receipt proves it delivered.
    // With no account to write it as, it is neither kept nor sent: it fails
    // at once, in no conversation, and the application is asked for a sign-in.
    MessagePtr sendMessage(const MessagePtr& message, MessageCompletion completion = {});
    MessagePtr resendMessage(const MessagePtr& message, MessageCompletion completion = {});
    // Files a message into the conversation of its conversationChatter (or
    // of the partner side of from/to) without sending it.
    void insertMessage(const MessagePtr& message);
    // A time stamp of the service's export (a history rebuilt into the
    // store) on this client's clock, as a relayed message's is placed.
    // serviceNow, the service's clock as that export answered, teaches how
    // far the clocks run apart when no answer of the service has yet.
    long long exportedStampOnOwnClock(long long serviceStamp, const Value& serviceNow);
    // A message of the service's export (its conversationChatter set) placed
    // by the service's order: after every message the conversation holds that
    // the service took before it, before those it took after, whatever the
    // phone's clock said when they were sent or came. Its time is set and its
    // stamp kept for the next one placed.
    void placeExported(const MessagePtr& message, long long serviceStamp, const Value& serviceNow);
    bool saveMessage(const MessagePtr& message);
    // Marks the message read-acknowledged; with a service, the receipt is kept
    // in the store until the service answers it, through a stall and a restart.
    void sendReadAck(const MessagePtr& message);
    // Writes the picture as JPEG (with a small thumbnail) under the data
    // directory and gives the body for it; nullopt when it cannot be written.
    std::optional<MessageBody> makeImageBody(const Image& image, double compressionQuality,
                                             const std::string& displayName = "image");
    // Fetches the thumbnail / the attachment of the first body into the
    // caches folder: from a local file already there, the other side's table
    // (setAttachmentFile) or a remote path that is a local file; else it
    // fails. Answers on the main run loop.
    void fetchMessageThumbnail(const MessagePtr& message, MessageCompletion completion);
    void fetchMessage(const MessagePtr& message, MessageCompletion completion);
    // The same, whatever the local copy: one found unreadable (a picture cut
    // by a failing disk) is fetched anew from where the message names it, as
    // a missing one is; an error when nothing holds a copy.
    void refetchMessageThumbnail(const MessagePtr& message, MessageCompletion completion);
    void refetchMessage(const MessagePtr& message, MessageCompletion completion);

    // --- Chat rooms ---
    // Leaves the room (recorded: leftChatrooms()).
    void asyncLeaveChatroom(const std::string& chatroomId);

    // --- Delegates: held weakly, several allowed, a dead one is skipped ---
    void addDelegate(const std::shared_ptr<ChatClientDelegate>& delegate);
    void removeDelegate(const ChatClientDelegate* delegate);
    size_t delegateCount() const;

    // --- The other side (tests, driver) ---
    // Stores an unread incoming message in the conversation with `from` and
    // calls didReceiveMessage on the run loop.
    MessagePtr deliverMessage(const std::string& from, MessageBody body, Value ext = {});
    MessagePtr deliverMessage(const MessagePtr& message);
    void deliverCmdMessage(const std::string& from, const std::string& action);
    // Stores them, then will-, did- and did-finish-receive-offline-messages.
    void deliverOfflineMessages(const std::vector<MessagePtr>& messages);
    void deliverReadReceipt(const std::string& messageId);
    // The service refuses a sent message: it turns failed and the delegates hear of it.
    void rejectMessage(const std::string& messageId, int code, const std::string& description = {});
    void failNextLogin(int code, std::string description);
    // The answer of every later log-in (nullopt: success) until changed.
    void setLoginAnswer(std::optional<ChatError> answer);
    // The automatic log-in finishes: success logs in to the remembered
    // account; an error logs out. Will- and did-auto-login follow.
    void autoLogin(std::optional<ChatError> error = std::nullopt);
    void reconnectFinished(std::optional<ChatError> error = std::nullopt);
    void loginFromOtherDevice();
    void removedFromServer();
    void failNextSends(bool on);
    // Groups, chat rooms and calls: the delegates hear of each on the run loop.
    void leaveGroup(const Group& group, GroupLeaveReason reason);
    void updateGroup(const Group& group);
    void chatroomOccupantJoined(const Chatroom& chatroom, const std::string& username);
    void chatroomOccupantLeft(const Chatroom& chatroom, const std::string& username);
    void kickOutOfChatroom(const Chatroom& chatroom, int reason = 0);
    void changeCallStatus(const CallSession& session, CallStatusChangedReason reason,
                          std::optional<ChatError> error = std::nullopt);
    // Files the fetch of a remote path answers with (a local file).
    void setAttachmentFile(const std::string& remotePath, const std::string& localFile);

    // --- What was asked ---
    struct Registration {
        std::string appKey, apnsCertName;
    };
    struct LoginRecord {
        std::string account;  // never the password
        bool ok = false;
        int errorCode = 0;
    };
    const std::vector<Registration>& registrations() const { return registrations_; }
    // "didFinishLaunching", "enableUncaughtExceptionHandler", "didEnterBackground",
    // "willEnterForeground", "willTerminate", "didBecomeActive", "willResignActive",
    // "bindDeviceToken", "didFailToRegister", in call order.
    const std::vector<std::string>& lifecycleEvents() const { return lifecycle_; }
    const Value& launchOptions() const { return launchOptions_; }
    const std::vector<uint8_t>& deviceToken() const { return deviceToken_; }
    const std::vector<LoginRecord>& logins() const { return logins_; }
    // The unbind flag of each log-off, in order.
    const std::vector<bool>& logoffs() const { return logoffs_; }
    const std::vector<MessagePtr>& sentMessages() const { return sent_; }
    const std::vector<std::string>& readAcks() const { return readAcks_; }
    const std::vector<std::string>& leftChatrooms() const { return leftChatrooms_; }

    // Everything back to a fresh client: records, answers, delegates, the
    // logged-in state; the store is closed and reopened on next use.
    void resetForTests();

    // Path of the store file (opened under the current data directory).
    std::string storePath() const;
    // The client's own resources (its sounds): "ChatClient.bundle" among the application's.
    static std::string resourceBundlePath();

private:
    friend class Conversation;
    struct Store;
    bool ensureStore() const;
    // At start: lines kept under an owner who neither sent nor received them
    // are moved aside, so no account shows, counts, reads or receipts them.
    void setAsideStrayLines();
    // Lines whose body cannot be read (a failing disk garbled it) are moved
    // aside as they are read, as stray ones are, and named on stderr: no
    // chat draws them as empty lines, and the history sync, finding them
    // no longer held, brings them back. False when the store would not move them.
    bool setAsideUnreadableLines(const std::string& owner, const std::string& chatter,
                                 const std::vector<std::pair<long long, std::string>>& lines);
    void restoreSession();
    // Damage found after the store opened: the store is made afresh, and the
    // client goes on as a start on it would (the sign-in, its poll and what
    // waits to go kept, or the lapse of the sign-in told).
    void storeFoundDamaged(const std::string& why);
    // What can still be read of the store kept aside (every account's rows
    // on every page that reads, whichever others are lost) and what this run
    // holds of it in memory, into the fresh store. withSettings: the kept
    // sign-in too (a start that found the file no store: the run has none).
    void carryOver(const std::string& keptPath, bool withSettings);
    void loadConversations();
    ConversationPtr makeConversation(const std::string& chatter, bool group, bool persist);
    // Rows are written under the account they belong to: a conversation's
    // owner, or the owner a send or a fetch was made for, never simply the
    // account signed in when the write comes.
    bool storeMessage(const std::string& owner, const Message& m);
    bool storeConversation(const Conversation& c);
    bool deleteMessage(const std::string& owner, const std::string& chatter, const std::string& messageId);
    void deleteConversationMessages(const std::string& owner, const std::string& chatter);
    std::string partnerOf(const Message& m) const;
    void postToDelegates(std::function<void(ChatClientDelegate&)> call);
    void saveSetting(const std::string& key, const std::string& value);

    // Whose a send, a receipt or a fetch is: the account and its sign-in (a
    // number of this client's; 0 while none is under way).
    struct Owner {
        std::string account;
        uint64_t signIn = 0;
    };
    Owner owner() const { return {account_, signIn_}; }
    bool isCurrent(const Owner& o) const { return o.signIn != 0 && o.signIn == signIn_; }
    // A sign-in begins or ends. What the one before had queued stops where
    // it is, nothing written: its rows stay being delivered, its receipts
    // kept, for that account's next sign-in.
    void beginSignIn();
    void endSignIn();
    // Saved under its owner; told only while that account is signed in.
    void saveOwned(const Owner& owner, const MessagePtr& message);
    // A send or a resend with no account to write it as: failed, not kept.
    void refuseUnowned(const MessagePtr& message, MessageCompletion completion);

    void completeSend(const MessagePtr& message, MessageCompletion completion);
    // Why this message cannot go, on every path that sends it (a new one,
    // the resend button, the send at start, each try): only the sender's own
    // one-to-one message to its conversation's partner goes (the service has
    // no groups or rooms), and only with its files there, of the chat's own
    // folders where they are uploaded.
    std::optional<ChatError> sendRefusal(const Message& m, const Owner& owner) const;
    // What the store still holds as being delivered (the program ended
    // mid-send, or its account signed out) is sent again, oldest first, with
    // its own id, once the account is signed in; a message this sign-in is
    // already sending is left. A row the chat did not write fails instead
    // (sendRefusal). The read receipts the service has not answered go again too.
    void resumeUnsent();
    // The file itself (links followed) when it lies in the folders the
    // client's own attachments to send are kept in; empty otherwise.
    std::string ownChatFile(const std::string& path) const;
    bool isOwnChatFile(const std::string& path) const { return !ownChatFile(path).empty(); }
    // The service's stamp of a message (the order it took them in), kept beside the store's rows.
    void keepServiceStamp(const std::string& owner, const std::string& messageId, long long serviceStamp);
    void keepReceipt(const std::string& messageId);
    void dropReceipt(const std::string& owner, const std::string& messageId);
    void queueReceipt(const std::string& messageId);
    // again: the local copy is not taken, however present (it cannot be read).
    void fetch(const MessagePtr& message, bool thumbnail, MessageCompletion completion, bool again = false);
    void autoDownload(const MessagePtr& message);
    std::string library() const;
    std::string cachesFolder() const;
    // An attachment's bytes kept under a name of this client's making (never
    // the sender's name or the remote path); its path, or empty when the
    // file could not be written.
    std::string keepAttachment(const std::string& bytes, bool thumbnail, BodyKind kind) const;
    // A send's end, for its owner: one whose sign-in has ended stops there
    // (its row left being delivered, for that account's next sign-in).
    void finishSend(const Owner& owner, const MessagePtr& message, const std::optional<ChatError>& error,
                    MessageCompletion completion);
    // Where a log-in ends: a failure goes to the completion; a success makes
    // the account this client's (its conversations loaded when it is another
    // one), remembers it, lets signedIn keep what the log-in brought, and then
    // tells the completion.
    void finishLogin(const std::string& account, const std::optional<ChatError>& error,
                     const LoginCompletion& completion, const std::function<void()>& signedIn = nullptr);

    // The service's side of the client.
    bool usesService() const { return !serviceUrl_.empty(); }
    void serviceLogin(const std::string& account, const std::string& password, LoginCompletion completion);
    // Queued in the outbox for its owner; a refusal known beforehand ends it there, in its turn.
    void serviceSend(const Owner& owner, const MessagePtr& message, MessageCompletion completion,
                     std::optional<ChatError> refusal = std::nullopt);
    // What a message's tries share: its place in this device's order of
    // sending (the service refuses one that comes after a later one), and
    // the ids of the files an earlier try uploaded.
    struct Sending {
        long long order = 0;
        std::string file, thumbFile;
    };
    // One try: the files not uploaded yet, then the message; each step only
    // while its owner's sign-in lasts.
    void serviceTry(const Owner& owner, const MessagePtr& message, const std::shared_ptr<Sending>& sending,
                    std::function<void(ChatOutbox::Answer)> answered);
    // The next number of this device's order of sending, kept across runs;
    // none when the count is at its end (a new device is started, and the
    // sign-in, the old device's, is given up).
    std::optional<long long> nextSendOrder();
    // This device as the service knows it and its running count of sends,
    // kept together in one row. A count that is lost, unreadable or at its
    // end starts a new device (a fresh id); a sign-in kept from the old
    // device is given up then, since the service ties a session to its device.
    // A count put back with an older copy of the store is found by the
    // service's refusal as late, and moved past.
    struct Sender {
        std::string device;
        long long sent = 0;
        bool known = false;  // read (or started) in this run
    };
    // Reads it once; true when a new device had to be started. The settings
    // given are the store's, when the caller has read them already.
    bool loadSender(const std::map<std::string, std::string>* settings = nullptr);
    // The service refused a send as coming after a later one of this device
    // that this phone never made: its count went back (an older copy put
    // back). Moves the count past the one the service last took; with none
    // told, starts a new device and gives up the sign-in (false).
    bool movePastRefusedCount(const Value& last);
    void saveSender();
    void startNewDevice();
    // The kept session was the old device's: it ends, as one the service
    // forgot (at start: the automatic log-in fails, and is switched off so
    // the application asks for a sign-in).
    void giveUpSession(bool atStart);
    // The chat has no sign-in and cannot make one itself: the automatic log-in
    // fails and is switched off, so an application still holding a signed-in
    // person asks for a sign-in (and its log-in logs in to the service again).
    void signInLapsed(const ChatError& error);
    // Started with no session to log in again with: told on the run loop,
    // unless a log-in was asked for meanwhile.
    void noSessionKept();
    void serviceFetch(const MessagePtr& message, bool thumbnail, MessageCompletion completion);
    void startPolling(bool afterLogIn);
    void poll(uint64_t generation);
    void pollAgain(uint64_t generation, double delay);
    void takeEvents(const Value& events, bool offline);
    // Whether the account holds this message already (it came again). A held
    // one that only shares its id is set aside under an id of its own first.
    bool holdsAlready(const Message& arrived);
    // The service's clock from an answer's "now": how far it runs from ours.
    void noteServiceClock(const Value& answer);
    // A message the service stamped, placed on this client's clock.
    long long placeOnOwnClock(long long serviceStamp, long long notBefore) const;
    // A new message's time: after the newest the phone holds in any conversation.
    long long notBeforeNewest(const Message& m, long long t) const;
    void sessionEnded(bool otherDevice);
    std::string deviceId();
    // Sends and read receipts reach the service one after another, in call
    // order, each tried until the service answers it.
    ChatOutbox outbox_;
    std::unordered_set<std::string> sending_;  // ids sent in this run and not yet answered

    std::string serviceUrl_;
    double holdSeconds_ = 20;
    double pollSeconds_ = 1;
    double trySeconds_ = 30;
    std::string token_;           // the service's session, while logged in to it
    Sender sender_;
    uint64_t signIn_ = 0;         // the current sign-in's number, 0 while none
    uint64_t signIns_ = 0;        // numbers handed out
    long long cursor_ = 0;        // the last event taken from the service
    long long serviceSkewMs_ = 0;  // the service's clock less ours, from its last answer
    bool serviceSkewKnown_ = false;
    uint64_t generation_ = 0;     // polls of an older session answer into nothing
    bool offlinePending_ = false;  // the next poll's messages waited while the account was away
    bool autoLoginPending_ = false;  // the first poll of a kept session says whether it holds
    uint64_t loginsAsked_ = 0;    // log-ins asked for in this run
    std::string fixedStoreDir_;

    mutable std::unique_ptr<Store> store_;
    mutable std::string storeDir_;
    std::shared_ptr<bool> alive_;

    std::string account_;
    bool loggedIn_ = false;
    bool autoLogin_ = false;
    int pushDisplayStyle_ = 0;
    std::string pushNickname_;
    std::vector<ConversationPtr> conversations_;
    std::vector<std::weak_ptr<ChatClientDelegate>> delegates_;

    std::optional<ChatError> nextLoginError_;
    std::optional<ChatError> loginAnswer_;
    bool sendsFail_ = false;
    std::vector<std::pair<std::string, std::string>> attachmentFiles_;

    std::vector<Registration> registrations_;
    std::vector<std::string> lifecycle_;
    Value launchOptions_;
    std::vector<uint8_t> deviceToken_;
    std::vector<LoginRecord> logins_;
    std::vector<bool> logoffs_;
    std::vector<MessagePtr> sent_;
    std::vector<std::string> readAcks_;
    std::vector<std::string> leftChatrooms_;
};

}  // namespace plat

#pragma once
// The sample world's messaging service: a small relay on the sample server
// that the program's messaging client connects to over loopback, under
// "/im/". Every call but a file's GET is a POST with a JSON body (an upload:
// the file's bytes) and is answered with JSON, {"ok": true, …} or {"ok": false, "code",
// "description"} with the messaging client's error codes:
//
//   /im/login   {"account", "password", "device"} -> {"token"}: the account and
//               password the sample server's log-in handed out ("hx_id",
//               "user_pw"). A log-in from another device ends the older one:
//               its next poll answers {"kicked": true}.
//   /im/logout  ends the session of the token.
//   /im/send    {"message": {"id", "to", "bodies", "ext"}} -> {"timestamp", "now"}:
//               the sender is always the token's account; the message is
//               stamped with the relay's own time as it is taken (ms, each
//               later than the one before), whatever the sender's clock says; files named by a body
//               must be the sender's own uploads; an id of the notice account's
//               form (kNoticeIds) is refused (1200). "order", when given, is the
//               sending device's own count of its sends: a message telling a
//               lower one than a message of that device to that account taken
//               before it came late (a request the device gave up on) and is
//               refused (1200), so a sender's messages keep its order. A
//               message id taken before is answered {"taken": true} instead. A body longer than any the
//               chat makes (16 KB) is refused unread (1200). A message to the
//               service desk (the configuration's "serviceChatAccounts", whom
//               nobody signs in as) is kept in the history and queued for no one.
//               The history keeps each conversation's newest lines, each
//               sender's apart from the others at the desk, and what one
//               account sent in all (RelayHistory.h): one account's sends
//               never push out another pair's lines. The notice account's
//               (the configuration's "noticeChatAccount") are bounded by
//               reader alone, so what it tells others never pushes out what
//               it told one reader.
//   /im/upload  the bytes of one file -> {"file": id, "url": "/im/file/ID"}. An
//               account keeps at most keptPerAccount bytes of files: its oldest
//               files done with (every message naming them delivered, or never
//               sent for ten minutes) go first; when the files still waiting
//               for delivery fill it, the upload is refused (1200).
//   /im/file/ID (GET) the bytes, for the uploader and the accounts it was sent
//               to (a file whose record was lost: for whoever names it, see
//               below); also at /chatAttachment/ID, where the history sync names it.
//               Sent from the file as the reader takes it, never copied into
//               memory whole, so readers cost no memory however many there
//               are; a slow reader holds a connection, an open file and a block.
//               HEAD answers what GET would, without the body.
//               The downloads' bounds (StoredFiles.h) hold for these and the
//               uploads the server serves together, in one book (downloads()).
//               An account has at most kDownloadsPerAccount being sent (past
//               it, its own oldest is cut short), all accounts together
//               kDownloadsInAll (past it, the oldest of the account sending
//               the most is), so slow readers never hold the connections every
//               other caller needs, and no one's keep another's download out.
//   /im/read    {"id"}: the read receipt of a message sent to the token's account;
//               a message is read once, later receipts of it change nothing.
//               The receipt of a notice (the notice account's message) is
//               marked and queued for no one: nobody signs in as that account.
//               With a folder it is answered once the receipt is saved.
//   /im/poll    {"since", "wait"} -> {"events": [{"seq", "type": "message"|"read", …}], "now"}:
//               the account's events after the sequence number "since", held
//               up to "wait" seconds (at most 25) while there are none. Events
//               stay queued until a later poll passes them, so an account that
//               is away gets them at its next log-in, in order. A session holds
//               at most two polls waiting: a third ends the oldest (answered
//               with no events). An account's first poll of a run tells where
//               its client stands: a store put back from an older copy (or
//               whose log a crash cut) may number behind it, so what waits at
//               or below "since" is numbered afresh past it and sent (the
//               client keeps a message it holds once, by its id), and later
//               events are numbered past it: nothing is passed by.
//
// "now" in an answer is the relay's clock (ms) as it answered, so a client
// whose clock differs can place the relay's stamps on its own.
// Calls other than log-in carry "Authorization: Bearer TOKEN". Every event
// (message or receipt) counts against the queue limit of the account it waits
// for (5,000), and against its sender's share of that queue (a tenth): one
// account past its share is refused (1200) while others still reach the
// account; the shares are counted again from the queues at start. A message
// goes only to an account that exists (else 404). Every call reads its body
// (parses it, writes a file's bytes) before it takes the relay's lock, and
// holds the lock only for the change; polls are answered outside it. Kept in
// a sample world (keepIn), the sessions, queues, files' records, messages sent
// and the history of messages are records of the world's store, each its own
// (SampleWorld's relay section), so a change costs the same however much the
// relay holds and outlives a restart; a message is answered ok once it is on
// disk, and one that cannot be kept is refused (1200) and undone. A record
// that cannot be read is left as it is, never written over; a waiting event
// that cannot be read is made again from the history's line of its message
// (a receipt: from the record of the message it names), under the same
// message id, and one of which nothing can be read is named on stderr. Passed
// events are written a moment later, a burst of them together, and read
// receipts at once, those that come while a write goes on in the next one
// together. The files' bytes stay in the folder. The state files of an
// earlier run's relay ("relay.json", "history.jsonl") are taken in once, at
// the first start of a store that holds nothing of the relay's, and then set
// aside ("….taken-in"). An upload's bytes are written under a temporary name
// and put in place only once its record is kept; at start, the temporary
// copies a killed run left are removed. A file in place that no record names
// lost its record to a crash that cut the store's log: it stays, and any
// signed-in account that names it gets it (its id went only to those a
// message named it to).

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

#include "HttpServer.h"
#include "RelayHistory.h"
#include "StoredFiles.h"

namespace sample {

class SampleWorld;

class MessagingRelay {
public:
    // Answers 0 when the account's password is right, else the messaging
    // client's code (404 no such account, 1005 wrong password). Called with
    // none of the relay's locks held.
    using CheckLogin = std::function<int(const std::string& account, const std::string& password)>;

    // Whether the account exists: a message to any other is refused. Called
    // with none of the relay's locks held.
    using Known = std::function<bool(const std::string& account)>;

    static constexpr uint64_t kKeptPerAccount = uint64_t(200) << 20;
    // Downloads being sent at once (StoredFiles.h).
    static constexpr size_t kDownloadsPerAccount = Downloads::kPerReader;
    static constexpr size_t kDownloadsInAll = Downloads::kInAll;

    // The folder holds the files' bytes (and an earlier run's state files);
    // empty: files in memory. Without `known`, every account is known.
    // historyBounds: what the history keeps of each conversation and each
    // sender (RelayHistory.h); the messages a read receipt can still name are
    // bounded the same way.
    MessagingRelay(std::string folder, CheckLogin check, Known known = {}, uint64_t keptPerAccount = kKeptPerAccount,
                   RelayHistory::Bounds historyBounds = RelayHistory::kBounds);
    ~MessagingRelay();
    MessagingRelay(const MessagingRelay&) = delete;
    MessagingRelay& operator=(const MessagingRelay&) = delete;

    // The chat-history sync names a file at "/chatAttachment/ID" of the
    // chat-attachment host (the settings' "chatAttachmentHost" and
    // "chatAttachmentPort", this server's when the program talks to it):
    // the same bytes as "/im/file/ID", to the same accounts.
    static constexpr const char* kAttachmentPath = "/chatAttachment/";
    static bool handles(const std::string& path) {
        return path.rfind("/im/", 0) == 0 || path.rfind(kAttachmentPath, 0) == 0;
    }
    // The relay's clock in ms, the "now" its answers (and the history's) tell.
    static int64_t clockMs();
    // The calls answered later (a poll that waits, a receipt until it is
    // saved): the server passes them to serveLater() with a responder.
    static bool answersLater(const HttpServer::Request& req) { return req.path == "/im/poll" || req.path == "/im/read"; }
    // On any of the server's threads; returns at once. The responder is
    // called once, from whichever thread has the answer.
    void serveLater(const HttpServer::Request& req, HttpServer::Responder respond);
    // On any of the server's threads; a poll or a receipt waits here for its answer.
    void serve(const HttpServer::Request& req, HttpServer::Response& res);
    // From now on everything is kept in the world's store, used under
    // worldLock; what it holds of the relay's is taken in first (or, once,
    // an earlier run's state files). Called once, before the relay serves.
    // Until then nothing outlives the run.
    void keepIn(SampleWorld& world, std::mutex& worldLock);
    // The notice account's message ids begin so; a sender's own message
    // under such an id is refused (1200), so none can hold a notice's id.
    static constexpr const char* kNoticeIds = "notice";
    // A text message from one of the world's own accounts (the notice
    // account) to `to`, relayed as any other under the message id `id`:
    // stamped, queued, kept in the history, and on disk before it returns
    // true. ext: the message's extension (null for none). keptWith runs under
    // the world's lock in the transaction that keeps the message, so what the
    // caller keeps of it (its outbox record) changes in the same write. An id
    // taken before (from the same account, to the same reader) is taken once:
    // nothing is relayed again, and keptWith runs in a write of its own.
    // Called with none of the server's locks held.
    bool notify(const std::string& from, const std::string& to, const std::string& text, const plat::Value& ext,
                const std::string& id, const std::function<void(SampleWorld&)>& keptWith = {});
    // Called with none of the relay's locks held, on the thread of the poll
    // that made room, when a queue that refused a notice (notify) has room
    // for it again: `to` is its reader. Set before the relay serves.
    using RoomFor = std::function<void(const std::string& to)>;
    void onRoom(RoomFor room);
    // The book of the downloads being sent, which the server's other doors
    // to stored files share: their bounds hold for all of them together.
    std::shared_ptr<Downloads> downloads() const;
    // Ends every poll that waits, now and later.
    void stop();
    // The messages the account sent or received, oldest first, as relayed:
    // {"id", "from", "to", "timestamp", "bodies", "ext"} (SampleWorld::relayHistoryOf,
    // under the world's lock). Empty when kept nowhere.
    std::vector<plat::Value> historyOf(const std::string& account) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sample

#pragma once
// What the world tells an account through the notice account (the
// configuration's "noticeChatAccount"): an application received or
// approved, guide data approved, a passport received.
//
// A notice is kept with the change it tells of: a record of the world's
// store ("noticeOutbox", under an id of its own, numbered in the order made)
// that the call writes in the same transaction as the change, so a change
// kept is a notice kept, and a call that is not kept tells nothing. Once the
// call is written, the server hands its notices to the messaging relay, with
// none of its locks held; the relay keeps the message and removes its outbox
// record in one transaction of the same store, under the notice's own message
// id, so a notice is relayed once. One that is not relayed (the program ended
// between the change and the send, the reader's queue was full) waits in the
// store and is handed again at the next start, oldest first; the relay takes
// an id it already holds once. A reader keeps at most kMostPerReader notices
// waiting, its oldest making way. A path tells of a change once: a repeated
// call that changes nothing makes no notice.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace sample {

class MessagingRelay;
class SampleWorld;

class NoticeOutbox {
public:
    struct Notice {
        std::string key;  // its outbox record
        std::string to;   // the reader's messaging account
        std::string id;   // the message id it is relayed under
        std::string text;
        plat::Value ext;  // the message's extension, null for none
    };
    static constexpr size_t kMostPerReader = 100;

    // During a call, under the world's lock: a notice for the account `uid`,
    // kept with the call's change (SampleWorld::notice). Nothing when no
    // notice account is configured or the account has no messaging account.
    static void keep(SampleWorld& world, const std::string& uid, std::string text, plat::Value ext);
    // At the call's end, under the world's lock: the notices it made, to hand
    // to the relay once the lock is let go; none when its changes were not
    // written (`written` false).
    static std::vector<Notice> madeByCall(SampleWorld& world, bool written);
    // At the start, under the world's lock: every notice still waiting, oldest first.
    static std::vector<Notice> waiting(const SampleWorld& world);
    // With none of the server's locks held: each handed to the relay from the
    // notice account. One the relay does not take waits for the next start
    // (named on stderr).
    static void send(MessagingRelay& relay, const std::vector<Notice>& notices);
};

}  // namespace sample

#pragma once
// What the world tells an account through the notice account (the
// configuration's "noticeChatAccount"): an application received or
// approved, guide data approved, a passport received.
//
// A notice is kept with the change it tells of: a record of the world's
// store ("noticeOutbox", under a key of its own, numbered in the order made)
// that the call writes in the same transaction as the change, so a change
// kept is a notice kept, and a call that is not kept tells nothing. Its
// message id is its own, drawn once and never reused, in a form no sender's
// own message may take (MessagingRelay::kNoticeIds): no account's messages
// can hold it first, and a new world's notices are never an old world's ids.
// Once the call is written, the server hands its reader's waiting notices
// to the messaging relay, oldest first, with none of its locks held; the
// relay keeps the message and removes its outbox record in one transaction
// of the same store, under the notice's message id, so a notice is relayed
// once. One that is not relayed (the program ended between the change and
// the send, the reader's queue was full) waits in the store, and so do its
// reader's later ones, never overtaking it: they are handed again when the
// reader's queue has room (MessagingRelay::onRoom), at its next notice and
// at the next start; the relay takes an id it already holds once. None is
// dropped: a change that would leave its owner more notices waiting than
// DoorBounds' Owned::WaitingNotices is refused before it is made (pastBound).
// A path tells of a change once: a repeated call that changes nothing makes
// no notice.

#include <cstddef>
#include <optional>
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
        std::string id;   // the message id it is relayed under, its own
        std::string text;
        plat::Value ext;  // the message's extension, null for none
    };
    // During a call, under the world's lock: a notice for the account `uid`,
    // kept with the call's change (SampleWorld::notice). Nothing when no
    // notice account is configured or the account has no messaging account.
    static void keep(SampleWorld& world, const std::string& uid, std::string text, plat::Value ext);
    // Under the world's lock, before a path makes a change that tells the
    // account `uid` something: the refusal's message when it has as many
    // notices waiting as it may (Owned::WaitingNotices); nothing when one more fits.
    static std::optional<std::string> pastBound(const SampleWorld& world, const std::string& uid);
    // At the call's end, under the world's lock: every notice waiting for the
    // readers the call told something, oldest first, to hand to the relay
    // once the lock is let go; none when its changes were not written
    // (`written` false).
    static std::vector<Notice> madeByCall(SampleWorld& world, bool written);
    // Under the world's lock: every notice still waiting, oldest first (at
    // the start); or those of one messaging account (`to`: its queue has room).
    // One kept by an earlier version under the store's counter is given an id of its own.
    static std::vector<Notice> waiting(SampleWorld& world, const std::string& to = {});
    // With none of the server's locks held: each handed to the relay from the
    // notice account, in order. One the relay does not take waits, and its
    // reader's later ones with it (named on stderr).
    static void send(MessagingRelay& relay, const std::vector<Notice>& notices);
};

}  // namespace sample

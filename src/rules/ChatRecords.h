#pragma once
// The person records that travel with conversations and messages: the
// sender's record built from the signed-in account, the "time" text, the
// configured customer-service and notice accounts, and which record names
// the partner.

#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/services/ChatClient.h"

namespace chatrecords {

// The four customer-service accounts, in configured order.
std::vector<std::string> ServiceChatAccountList();
// The account that sends system notices; its conversation is never a chat.
std::string NoticeChatAccount();
// Index in the service list (first match), or -1.
int serviceAccountIndex(const std::string& account);
inline bool isServiceAccount(const std::string& account) { return serviceAccountIndex(account) >= 0; }

// Whole seconds since 1970 times 1000, as "%llu" text.
std::string timeText(double secondsSince1970);
std::string timeTextNow();

// The sender's ChatUserRecord from a UserRecord: "realName" from "realName"
// for a guide ("accType" "1"), else from "nickName"; the other keys copied.
plat::Value senderUserRecord(const plat::Value& userRecord);
// {"user": the signed-in sender's record, "time": now}.
plat::Value newMessageExt();

// The record a message carries for its sender, only when it names that very
// sender's messaging account; null otherwise (a record naming someone else
// is not believed).
plat::Value senderRecordOf(const plat::Message& message);

// The partner's record: the latest message's when the partner sent it and it
// carries a believable record, else the conversation extension's "user".
plat::Value partnerRecord(const plat::ConversationPtr& conversation);

// A message's time in milliseconds: the extension's "time", else the stamp.
long long messageTimeMs(const plat::Message& message);

}  // namespace chatrecords

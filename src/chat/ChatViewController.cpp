#include "chat/ChatViewController.h"

ChatViewController::ChatViewController(const std::string& chatter, bool isGroup)
    : chatter_(chatter), isGroup_(isGroup) {
    conversation_ = plat::ChatClient::shared().conversationForChatter(chatter, isGroup);
    if (conversation_) conversation_->markAllMessagesAsRead();
}

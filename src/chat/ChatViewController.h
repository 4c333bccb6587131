#pragma once
// The conversation screen.

#include <string>

#include "platform/services/ChatClient.h"
#include "shell/YTBaseViewController.h"

class ChatViewController : public YTBaseViewController {
public:
    // Takes the client's conversation with the partner and marks all of its
    // messages read.
    ChatViewController(const std::string& chatter, bool isGroup);
    static std::shared_ptr<ChatViewController> initWithChatter(const std::string& chatter, bool isGroup) {
        return std::make_shared<ChatViewController>(chatter, isGroup);
    }
    PLAT_CLASS_NAME(ChatViewController)

    const std::string& chatter() const { return chatter_; }
    bool isGroup() const { return isGroup_; }
    plat::ConversationPtr conversation() const { return conversation_; }

private:
    std::string chatter_;
    bool isGroup_ = false;
    plat::ConversationPtr conversation_;
};

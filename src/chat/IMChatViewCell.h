#pragma once
// Message rows: avatar, optional name, the bubble of the message's kind and,
// for the user's own messages, the delivery state (spinner, retry button,
// "已读"); and the time row.

#include <memory>
#include <string>

#include "chat/ChatBubbles.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/TableView.h"

class IMChatViewBaseCell : public plat::TableViewCell {
public:
    IMChatViewBaseCell(const MessageModelPtr& model, const std::string& reuseIdentifier);
    PLAT_CLASS_NAME(IMChatViewBaseCell)
    std::shared_ptr<plat::ImageView> headImageView;
    std::shared_ptr<plat::Label> nameLabel;
    std::shared_ptr<IMChatBaseBubbleView> bubbleView;
    MessageModelPtr messageModel;
    // The row height of a bare row; the table asks IMChatViewCell instead.
    static double tableViewHeightForRowWithObject(const MessageModel&) { return 48; }
    virtual void setMessageModel(const MessageModelPtr& model);
    void headImagePressed();
    void layoutSubviews() override;

protected:
    // Builds the parts once the cell is owned.
    virtual void setupSubviewsForMessageModel(const MessageModelPtr& model);
    void build();
    bool built_ = false;
    MessageModelPtr initialModel_;
};

class IMChatViewCell : public IMChatViewBaseCell {
public:
    IMChatViewCell(const MessageModelPtr& model, const std::string& reuseIdentifier)
        : IMChatViewBaseCell(model, reuseIdentifier) {}
    static std::shared_ptr<IMChatViewCell> initWithMessageModel(const MessageModelPtr& model,
                                                                const std::string& reuseIdentifier);
    PLAT_CLASS_NAME(IMChatViewCell)
    std::shared_ptr<plat::ActivityIndicatorView> activtiy;
    std::shared_ptr<plat::View> activityView;
    std::shared_ptr<plat::Button> retryButton;
    std::shared_ptr<plat::Label> hasRead;

    static std::string cellIdentifierForMessageModel(const MessageModel& model);
    static double tableViewHeightForRowWithObject(const MessageModel& model);
    static double bubbleViewHeightForMessageModel(const MessageModel& model);
    static std::shared_ptr<IMChatBaseBubbleView> bubbleViewForMessageModel(const MessageModel& model);

    void setMessageModel(const MessageModelPtr& model) override;
    void retryButtonPressed();
    bool canBecomeFirstResponder() const override { return true; }
    void layoutSubviews() override;

protected:
    void setupSubviewsForMessageModel(const MessageModelPtr& model) override;
};

class IMChatTimeCell : public plat::TableViewCell {
public:
    IMChatTimeCell(const std::string& reuseIdentifier);
    PLAT_CLASS_NAME(IMChatTimeCell)
    void setTimeText(const std::string& text);
};

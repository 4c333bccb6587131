#pragma once
// The view model of one chat row, built from a messaging-client message, and
// the helper that turns texts, pictures, voice, video and places into
// messages for the client to send.

#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/media/Image.h"
#include "platform/services/ChatClient.h"
#include "platform/ui/Geometry.h"

class MessageModel {
public:
    int type = 0;  // 1 text, 2 picture, 3 video, 4 location, 5 voice
    // The delivery state now: 0 waiting, 1 being delivered, 2 delivered, 3 failed.
    int status() const { return message ? static_cast<int>(message->deliveryState) : 0; }
    plat::ConversationPtr conversation;
    bool isSender = false;
    bool isRead = false;
    int messageType = 0;
    std::string messageId() const { return message ? message->messageId : std::string(); }
    std::string headImageURL;
    std::string nickName;
    std::string username;
    std::string content;
    plat::Size size, thumbnailSize;
    std::string imageRemoteURL, thumbnailRemoteURL;
    plat::ImagePtr image, thumbnailImage;
    // A picture's or video's thumbnail the body says is here could not be
    // read (gone, or a file a failing disk cut): the chat fetches it again.
    bool thumbnailUnreadable = false;
    std::string localPath, remotePath;
    int time = 0;
    // Voice: the message's voice body itself (not a copy), which playback
    // plays, so a file fetched after the row was made is the one played.
    plat::MessageBody* chatVoice() const {
        plat::MessageBody* b = message ? message->firstBody() : nullptr;
        return b && b->kind == plat::BodyKind::Voice ? b : nullptr;
    }
    bool isPlaying = false;
    bool isPlayed = false;
    std::string address;
    double latitude = 0, longitude = 0;
    plat::MessagePtr message;
    // The body the model was built from (a copy of the message's first body).
    plat::MessageBody messageBody;
};
using MessageModelPtr = std::shared_ptr<MessageModel>;

class MessageModelManager {
public:
    // A voice message without any extension is given {"isPlayed": false}, saved.
    static MessageModelPtr modelWithMessage(const plat::MessagePtr& message);

    // The same in two halves, so the model can be built off the main thread,
    // where the client's objects are never touched: sourceOfMessage (main
    // thread) makes the extension write above and copies the message with
    // the signed-in account; modelWithSource reads only that copy and the
    // picture files.
    struct Source {
        plat::Message copy;
        plat::MessagePtr message;
        std::string me;
    };
    static Source sourceOfMessage(const plat::MessagePtr& message);
    static MessageModelPtr modelWithSource(const Source& source);
};

// JPEG quality of sent pictures.
struct ChatImageOptions {
    double compressionQuality = 0.6;
};

class ChatSendHelper {
public:
    static plat::MessagePtr sendTextMessageWithString(const std::string& text, const std::string& toUsername,
                                                      int messageType, bool requireEncryption, const plat::Value& ext);
    // Null when the picture cannot be written.
    static plat::MessagePtr sendImageMessageWithImage(const plat::ImagePtr& image, const std::string& toUsername,
                                                      int messageType, bool requireEncryption, const plat::Value& ext);
    static plat::MessagePtr sendVoice(const plat::MessageBody& voice, const std::string& toUsername, int messageType,
                                      bool requireEncryption, const plat::Value& ext);
    static plat::MessagePtr sendVideo(const plat::MessageBody& video, const std::string& toUsername, int messageType,
                                      bool requireEncryption, const plat::Value& ext);
    static plat::MessagePtr sendLocationLatitude(double latitude, double longitude, const std::string& address,
                                                 const std::string& toUsername, int messageType,
                                                 bool requireEncryption, const plat::Value& ext);
    static plat::MessagePtr sendMessage(const std::string& username, plat::MessageBody body, int messageType,
                                        bool requireEncryption, const plat::Value& ext);

    // The same five with a group flag in place of the conversation kind
    // (false one-to-one, true group).
    static plat::MessagePtr sendTextMessageWithString(const std::string& text, const std::string& toUsername,
                                                      bool isChatGroup, bool requireEncryption, const plat::Value& ext);
    static plat::MessagePtr sendImageMessageWithImage(const plat::ImagePtr& image, const std::string& toUsername,
                                                      bool isChatGroup, bool requireEncryption, const plat::Value& ext);
    static plat::MessagePtr sendVoice(const plat::MessageBody& voice, const std::string& toUsername, bool isChatGroup,
                                      bool requireEncryption, const plat::Value& ext);
    static plat::MessagePtr sendVideo(const plat::MessageBody& video, const std::string& toUsername, bool isChatGroup,
                                      bool requireEncryption, const plat::Value& ext);
    static plat::MessagePtr sendLocationLatitude(double latitude, double longitude, const std::string& address,
                                                 const std::string& toUsername, bool isChatGroup,
                                                 bool requireEncryption, const plat::Value& ext);

private:
    static int kindOf(bool isChatGroup) { return isChatGroup ? 1 : 0; }
};

/*
 * Turns stored chat messages into the models that rows draw, and builds and sends outgoing
 * messages. Reading has two steps: sourceOfMessage takes what it needs from the message and the
 * chat client, and modelWithSource works from that copy and the picture files without asking the
 * client again. Sending runs the other way: each kind of content becomes a MessageBody, and all of
 * them pass through sendMessage, which sets the chat type and encryption and gives the message to
 * the client.
 */
#include "chat/MessageModel.h"

#include "chat/ChatEmoticons.h"
#include "platform/foundation/AppDirs.h"
#include "platform/media/ImageCodec.h"

using namespace plat;

namespace {

// Null stands for no picture, whether the path is empty or the file is missing; modelWithSource
// tells these cases apart by the download state.
ImagePtr loadPicture(const std::string& path) {
    if (path.empty() || !fileExists(path)) return nullptr;
    return loadImageFile(path, 1);
}

}  // namespace

// A null message gives an empty model rather than a null pointer, so the result can be used
// unchecked.
MessageModelPtr MessageModelManager::modelWithMessage(const MessagePtr& message) {
    if (!message) return std::make_shared<MessageModel>();
    return modelWithSource(sourceOfMessage(message));
}

MessageModelManager::Source MessageModelManager::sourceOfMessage(const MessagePtr& message) {
    Source source;
    if (!message) return source;
    const MessageBody* body = message->firstBody();
    // Changes and saves the message itself, not just the model: a voice without an extension
    // object is marked unplayed. This must come before the copy below, which modelWithSource reads
    // isPlayed from. An extension object that already exists is left alone.
    if (body && body->kind == BodyKind::Voice && !message->ext.isObject()) {
        message->ext = Value::object({{"isPlayed", false}});
        ChatClient::shared().saveMessage(message);
    }
    source.copy = *message;
    source.message = message;
    // The conversation's account, signed in or not: its own lines stay drawn as its own.
    auto& client = ChatClient::shared();
    auto conversation = client.existingConversation(message->conversationChatter);
    // The conversation's owner wins over the login: with owner "a" and "b" signed in, the lines of
    // "a" count as the user's own. The login name serves when there is no conversation or its
    // owner is empty.
    source.me = conversation && !conversation->owner().empty() ? conversation->owner()
                                                              : client.loginInfo()["username"].stringValue();
    return source;
}

// Fields are filled from the copy, while m->message points to the live message, so later changes
// to that message do not show in the fields.
MessageModelPtr MessageModelManager::modelWithSource(const Source& source) {
    auto m = std::make_shared<MessageModel>();
    if (!source.message) return m;
    const Message& message = source.copy;
    const MessageBody* body = message.firstBody();
    std::string sender = message.isGroup() ? message.groupSenderName : message.from;
    m->isRead = message.isRead;
    if (body) m->messageBody = *body;
    m->message = source.message;
    m->type = body ? static_cast<int>(body->kind) : 0;
    // Without the check for empty, an unknown account would match a message with an empty sender
    // and draw it as the user's own.
    m->isSender = !source.me.empty() && source.me == sender;
    m->isPlaying = false;
    m->messageType = static_cast<int>(message.chatType);
    m->username = sender;
    // A message without a body keeps its sender, chat type and read state, with type 0.
    if (!body) return m;
    switch (body->kind) {
        // The reverse of the conversion made in sendTextMessageWithString.
        case BodyKind::Text: m->content = ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(body->text); break;
        case BodyKind::Image:
            m->thumbnailSize = {body->thumbnailWidth, body->thumbnailHeight};
            m->size = {body->width, body->height};
            m->localPath = body->localPath;
            m->thumbnailImage = loadPicture(body->thumbnailLocalPath);
            // The user's own picture is drawn from the thumbnail file as well; a received one gets
            // the remote path instead, and its image stays unset.
            if (m->isSender) m->image = loadPicture(body->thumbnailLocalPath);
            else m->imageRemoteURL = body->remotePath;
            // Set only when the download succeeded and still no picture could be loaded. While the
            // thumbnail is on its way the picture is null too, but the flag stays false.
            m->thumbnailUnreadable = !m->thumbnailImage && body->thumbnailDownloadState == DownloadState::Succeeded;
            break;
        case BodyKind::Video:
            m->thumbnailSize = m->size = {body->width, body->height};
            // For a video this is the path of the thumbnail, not of the film; the whole body is in
            // messageBody.
            m->localPath = body->thumbnailLocalPath;
            m->thumbnailImage = loadPicture(body->thumbnailLocalPath);
            m->image = m->thumbnailImage;
            m->thumbnailUnreadable = !m->thumbnailImage && body->thumbnailDownloadState == DownloadState::Succeeded;
            break;
        case BodyKind::Location:
            m->address = body->address;
            m->latitude = body->latitude;
            m->longitude = body->longitude;
            break;
        case BodyKind::Voice:
            m->time = body->duration;
            // The source gave every voice message an extension.
            m->isPlayed = message.ext["isPlayed"].boolValue();
            m->localPath = body->localPath;
            m->remotePath = body->remotePath;
            break;
        // Other kinds keep only the fields set before the switch.
        default: break;
    }
    return m;
}

// Emoticons are converted to the common form before sending, and modelWithSource turns them back
// for display.
MessagePtr ChatSendHelper::sendTextMessageWithString(const std::string& text, const std::string& toUsername,
                                                     int messageType, bool requireEncryption, const Value& ext) {
    return sendMessage(toUsername, MessageBody::makeText(ConvertToCommonEmoticonsHelper::convertToCommonEmoticons(text)),
                       messageType, requireEncryption, ext);
}

// Returns null, with nothing sent, when there is no image or no body can be made from it.
MessagePtr ChatSendHelper::sendImageMessageWithImage(const ImagePtr& image, const std::string& toUsername,
                                                     int messageType, bool requireEncryption, const Value& ext) {
    if (!image) return nullptr;
    ChatImageOptions options;
    auto body = ChatClient::shared().makeImageBody(*image, options.compressionQuality, "image");
    if (!body) return nullptr;
    return sendMessage(toUsername, std::move(*body), messageType, requireEncryption, ext);
}

// The body is copied into sendMessage, so the caller's voice stays unchanged and can be sent
// again.
MessagePtr ChatSendHelper::sendVoice(const MessageBody& voice, const std::string& toUsername, int messageType,
                                     bool requireEncryption, const Value& ext) {
    return sendMessage(toUsername, voice, messageType, requireEncryption, ext);
}

MessagePtr ChatSendHelper::sendVideo(const MessageBody& video, const std::string& toUsername, int messageType,
                                     bool requireEncryption, const Value& ext) {
    return sendMessage(toUsername, video, messageType, requireEncryption, ext);
}

MessagePtr ChatSendHelper::sendLocationLatitude(double latitude, double longitude, const std::string& address,
                                                const std::string& toUsername, int messageType,
                                                bool requireEncryption, const Value& ext) {
    return sendMessage(toUsername, MessageBody::makeLocation(latitude, longitude, address), messageType,
                       requireEncryption, ext);
}

// The overloads taking a bool only translate it and call their int twin. kindOf must not return a
// bool, or the call would pick this same overload and never end.
MessagePtr ChatSendHelper::sendTextMessageWithString(const std::string& text, const std::string& toUsername,
                                                     bool isChatGroup, bool requireEncryption, const Value& ext) {
    return sendTextMessageWithString(text, toUsername, kindOf(isChatGroup), requireEncryption, ext);
}

MessagePtr ChatSendHelper::sendImageMessageWithImage(const ImagePtr& image, const std::string& toUsername,
                                                     bool isChatGroup, bool requireEncryption, const Value& ext) {
    return sendImageMessageWithImage(image, toUsername, kindOf(isChatGroup), requireEncryption, ext);
}

MessagePtr ChatSendHelper::sendVoice(const MessageBody& voice, const std::string& toUsername, bool isChatGroup,
                                     bool requireEncryption, const Value& ext) {
    return sendVoice(voice, toUsername, kindOf(isChatGroup), requireEncryption, ext);
}

MessagePtr ChatSendHelper::sendVideo(const MessageBody& video, const std::string& toUsername, bool isChatGroup,
                                     bool requireEncryption, const Value& ext) {
    return sendVideo(video, toUsername, kindOf(isChatGroup), requireEncryption, ext);
}

MessagePtr ChatSendHelper::sendLocationLatitude(double latitude, double longitude, const std::string& address,
                                                const std::string& toUsername, bool isChatGroup,
                                                bool requireEncryption, const Value& ext) {
    return sendLocationLatitude(latitude, longitude, address, toUsername, kindOf(isChatGroup), requireEncryption, ext);
}

// 1 makes a group chat and 2 a chat room; any other number, such as 0 or 7, makes a one-to-one
// chat.
MessagePtr ChatSendHelper::sendMessage(const std::string& username, MessageBody body, int messageType,
                                       bool requireEncryption, const Value& ext) {
    auto type = messageType == 1 ? ChatType::GroupChat : messageType == 2 ? ChatType::ChatRoom : ChatType::Chat;
    auto message = Message::make(username, std::move(body), type, ext);
    // Set before the message is handed over, since the client gets it in the next call.
    message->isEncrypted = requireEncryption;
    return ChatClient::shared().sendMessage(message);
}

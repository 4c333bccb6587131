// Received attachments land in files the messaging client names itself.

#include <gtest/gtest.h>

#include <filesystem>

#include "chat/ChatFixture.h"
#include "platform/foundation/AppDirs.h"

using namespace plat;
using chattest::ChatFixture;
namespace fs = std::filesystem;

namespace {

class ChatAttachments : public ChatFixture {};

TEST_F(ChatAttachments, NamesAndRemotePathsFromTheSenderNeverMakeLocalPaths) {
    signIn();
    std::string secret = dataDir->path() + "/secret.txt";
    ASSERT_TRUE(writeFileAtomically(secret, "private"));
    // A sender's remote path that happens to name a local file is not read.
    MessageBody b;
    b.kind = BodyKind::Voice;
    b.remotePath = secret;
    b.displayName = "../../../etc/evil";
    b.attachmentDownloadState = DownloadState::Pending;
    auto m = chat().deliverMessage(kGuide, b);
    advance(0);
    EXPECT_EQ(m->firstBody()->attachmentDownloadState, DownloadState::Failed);
    EXPECT_TRUE(m->firstBody()->localPath.empty());

    // What the service holds is fetched into the client's folder under its own name.
    std::string held = dataDir->path() + "/held.amr";
    ASSERT_TRUE(writeFileAtomically(held, "#!AMR\n"));
    chat().setAttachmentFile("http://im.example/files/../../x/evil name.amr", held);
    MessageBody v;
    v.kind = BodyKind::Voice;
    v.remotePath = "http://im.example/files/../../x/evil name.amr";
    v.displayName = "../evil";
    v.attachmentDownloadState = DownloadState::Pending;
    auto ok = chat().deliverMessage(kGuide, v);
    advance(0);
    ASSERT_EQ(ok->firstBody()->attachmentDownloadState, DownloadState::Succeeded);
    fs::path local = ok->firstBody()->localPath;
    EXPECT_EQ(local.parent_path(), fs::path(AppDirs::caches()) / "chat");
    EXPECT_EQ(local.extension(), ".amr");
    EXPECT_EQ(local.filename().string().find("evil"), std::string::npos);
    EXPECT_EQ(local.filename().string().find(".."), std::string::npos);
}

}  // namespace

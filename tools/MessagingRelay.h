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
//   /im/send    {"message": {"id", "to", "timestamp", "bodies", "ext"}}: the
//               sender is always the token's account; files named by a body
//               must be the sender's own uploads.
//   /im/upload  the bytes of one file -> {"file": id, "url": "/im/file/ID"}
//   /im/file/ID (GET) the bytes, for the uploader and the accounts it was sent to.
//   /im/read    {"id"}: the read receipt of a message sent to the token's account.
//   /im/poll    {"since", "wait"} -> {"events": [{"seq", "type": "message"|"read", …}]}:
//               the account's events after the sequence number "since", held
//               up to "wait" seconds (at most 25) while there are none. Events
//               stay queued until a later poll passes them, so an account that
//               is away gets them at its next log-in, in order.
//
// Calls other than log-in carry "Authorization: Bearer TOKEN". With a folder,
// the sessions, queues and files are kept there (owner-only, written whole
// through a rename), so they outlive a restart.

#include <functional>
#include <memory>
#include <string>

#include "HttpServer.h"

namespace sample {

class MessagingRelay {
public:
    // Answers 0 when the account's password is right, else the messaging
    // client's code (404 no such account, 1005 wrong password). Called with
    // none of the relay's locks held.
    using CheckLogin = std::function<int(const std::string& account, const std::string& password)>;

    MessagingRelay(std::string folder, CheckLogin check);
    ~MessagingRelay();
    MessagingRelay(const MessagingRelay&) = delete;
    MessagingRelay& operator=(const MessagingRelay&) = delete;

    static bool handles(const std::string& path) { return path.rfind("/im/", 0) == 0; }
    // On any of the server's threads; a poll may wait here.
    void serve(const HttpServer::Request& req, HttpServer::Response& res);
    // Ends every poll that waits, now and later.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sample

#pragma once

#include <string>
// The automation side of the outside services: {"cmd": "service", "name",
// "event", fields} plays the other side of the messaging, push, WeChat,
// Alipay, location, SIM and sharing stand-ins.
//
//   chat     deliver {from, body (text) | kind 2..5 with path/url/duration/
//            lat/lng/address, ext}, loginFails {code, description},
//            autoLogin {ok | code}, reconnect {error?}, otherDevice, removed,
//            sendsFail {on}, offline {messages: [{from, body}]}, cmd {from, action},
//            receipt {messageId}, reject {messageId, code},
//            groupLeft {group, reason?}, groupChanged {group, subject},
//            roomJoined|roomLeft {room, occupant}, roomKicked {room},
//            call {reason?}, status
//   push     notification {payload}
//   wechat   pay {errCode}, auth {code}, sheet {on?}
//   alipay   pay {resultStatus, memo?, viaApp?}, sheet {on?}
//   location report {lat, lng}, geocode {country, locality, place, iso},
//            geocodeFail {code?}, fail {code?}, authorization {status}
//   sim      country {iso}
//   audio    source {path | frequency, amplitude? | nothing: silence},
//            permission {answer: granted|denied|ask}, answerPermission {granted},
//            proximity {supported?, close?}, status
//   share    complete {ok}

namespace plat {

class JsonProtocol;

void registerServiceCommands(JsonProtocol& protocol);
// The service events and their fields, for guideapp --help.
std::string serviceEventHelp();

// Every stand-in back to its fresh state (test fixtures call this).
void resetServicesForTests();

}  // namespace plat

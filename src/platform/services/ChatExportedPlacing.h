#pragma once
// One pass placing many exported messages (the history sync): while a
// placing is alive, ChatClient::placeExported reads each conversation's kept
// stamps from the store once and keeps those it places, so a message is
// placed without reading its whole conversation again. Main thread only;
// nothing but the pass itself may add messages while it lasts (the pass runs
// inside one handler, so no event comes between).

namespace plat {

class ChatClient;

class ExportedPlacing {
public:
    explicit ExportedPlacing(ChatClient& client);
    ~ExportedPlacing();
    ExportedPlacing(const ExportedPlacing&) = delete;
    ExportedPlacing& operator=(const ExportedPlacing&) = delete;
};

}  // namespace plat

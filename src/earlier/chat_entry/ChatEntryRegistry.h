#pragma once

namespace earlier {

void registerChatEntryScreens();

}  // namespace earlier

/*
 * Defines a registration hook with an empty body, so calling it registers nothing.
 */
#include "earlier/EarlierScreens.h"

#include "platform/automation/ScreenDirectory.h"

namespace earlier {

void registerChatEntryScreens() {}

}  // namespace earlier

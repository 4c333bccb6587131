/*
 * Has each area register its screens, one area after the other.
 */
#include "earlier/ScreenRegistry.h"

#include <mutex>

#include "earlier/account/AccountRegistry.h"
#include "earlier/booking/BookingRegistry.h"
#include "earlier/chat_entry/ChatEntryRegistry.h"
#include "earlier/guide_centre/GuideCentreRegistry.h"
#include "earlier/orders/OrderRegistry.h"

namespace earlier {

void registerScreens() {
    static std::once_flag once;
    // A thread that calls while the first run is under way waits for it, so the registrations are
    // complete when any call returns.
    std::call_once(once, [] {
        registerBookingScreens();
        registerOrderScreens();
        registerGuideScreens();
        registerAccountScreens();
        registerProfileScreens();
        registerChatEntryScreens();
    });
}

}  // namespace earlier

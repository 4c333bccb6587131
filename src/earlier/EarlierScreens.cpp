/*
 * Runs the six area registrations in order, once per process; call_once turns every later call
 * into a no-op.
 */
#include "earlier/EarlierScreens.h"

#include <mutex>

namespace earlier {

void registerScreens() {
    static std::once_flag once;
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

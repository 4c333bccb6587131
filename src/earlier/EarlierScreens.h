#pragma once
// The first-generation screens: no code path of the program opens them; each
// area makes them known to the driver's "open" by class name.

namespace earlier {

// All areas at once; calling it again changes nothing.
void registerScreens();

void registerBookingScreens();   // booking/
void registerOrderScreens();     // orders/
void registerGuideScreens();     // guide_application/, guide_centre/
void registerAccountScreens();   // account/, chat_kit/
void registerProfileScreens();   // account/: favourites, comments, welcome, landing
void registerChatEntryScreens(); // chat_entry/

}  // namespace earlier

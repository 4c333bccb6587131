#pragma once

namespace earlier {

void registerBookingScreens();

}  // namespace earlier

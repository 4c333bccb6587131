#pragma once

namespace earlier {

// The guide application's steps and the guide centre's screens.
void registerGuideScreens();
void registerGuideCentreScreens();

}  // namespace earlier

/*
 * Registers the application's screens and the guide centre's screens through one call.
 */
#include "earlier/EarlierScreens.h"
#include "earlier/guide_application/ApplicationScreens.h"
#include "earlier/guide_centre/GuideCentreScreens.h"

namespace earlier {

void registerGuideScreens() {
    registerApplicationScreens();
    registerGuideCentreScreens();
}

}  // namespace earlier

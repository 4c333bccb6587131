#include "earlier/guide_centre/GuideCentreScreens.h"
namespace earlier {
void registerGuideCentreScreens() {}
}

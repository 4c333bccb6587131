#include "earlier/EarlierScreens.h"

#include "platform/automation/ScreenDirectory.h"

namespace earlier {

void registerGuideScreens() {}

}  // namespace earlier

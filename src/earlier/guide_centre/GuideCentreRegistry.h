#pragma once

namespace earlier {

void registerGuideCentreScreens();

}  // namespace earlier

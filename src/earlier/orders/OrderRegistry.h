#pragma once

namespace earlier {

void registerOrderScreens();

}  // namespace earlier

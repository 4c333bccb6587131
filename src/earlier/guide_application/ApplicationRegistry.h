#pragma once

namespace earlier {

void registerApplicationScreens();

}  // namespace earlier

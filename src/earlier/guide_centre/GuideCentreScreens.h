#pragma once
namespace earlier {
void registerGuideCentreScreens();
}

#pragma once

namespace earlier {

// The first account screens and the chat kit's chooser.
void registerAccountScreens();
// Favourites, comments, welcome and landing.
void registerProfileScreens();

}  // namespace earlier

#pragma once
// The frames of a weather condition's animation, shared by the city pages
// that show the weather.

#include <string>
#include <vector>

// The names of the frame pictures for a condition code, in the order they
// are shown; an unknown code gets the sunny frames.
std::vector<std::string> weatherFrameNames(long code);

/*
 * Picks a name stem and a frame count for a weather code by testing ranges in turn, then numbers
 * the names.
 */
#include "screenkit/WeatherFrames.h"

#include <string>
#include <vector>

std::vector<std::string> weatherFrameNames(long code) {
    // Numbering starts at 1: set("mid_rain", 5) gives mid_rain1 to mid_rain5.
    auto set = [](const char* stem, int n) {
        std::vector<std::string> out;
        for (int i = 1; i <= n; ++i) out.push_back(stem + std::to_string(i));
        return out;
    };
    if ((code >= 101 && code <= 104) || (code >= 500 && code <= 508)) return set("sunny_or_cloudy", 6);
    if (code >= 300 && code <= 304) return set("shower", 6);
    if (code == 305 || code == 309) return set("rain_", 6);
    if (code == 306) return set("mid_rain", 5);
    if (code == 307 || code == 308 || (code >= 310 && code <= 313)) return set("heavy_rain", 6);
    if (code == 400 || code == 404) return set("light_snow", 3);
    if (code == 401 || code == 405) return set("mid_snow", 3);
    if (code == 402 || code == 403) return set("heavy_snow", 3);
    if (code == 406 || code == 407) return set("snow_shower", 6);
    // Code 100 ends here as well, since the first range begins at 101.
    return set("sunny", 6);
}

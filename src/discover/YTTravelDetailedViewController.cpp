#include "discover/YTTravelDetailedViewController.h"

#include "booking/YTTravelReserveViewController.h"

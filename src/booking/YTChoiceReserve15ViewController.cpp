#include "booking/YTChoiceReserve15ViewController.h"

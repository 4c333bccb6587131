#include "account/YTMallViewController.h"

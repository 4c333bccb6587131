#include "account/YTCouponViewController.h"

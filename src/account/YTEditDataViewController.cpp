#include "account/YTEditDataViewController.h"

#include "account/YTCollectViewController.h"

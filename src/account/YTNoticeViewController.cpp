#include "account/YTNoticeViewController.h"

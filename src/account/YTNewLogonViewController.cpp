#include "account/YTNewLogonViewController.h"

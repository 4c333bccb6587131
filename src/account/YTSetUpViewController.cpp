#include "account/YTSetUpViewController.h"

#include "guide/YTGuideTwoViewController.h"

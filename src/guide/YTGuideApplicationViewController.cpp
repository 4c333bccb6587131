#include "guide/YTGuideApplicationViewController.h"

#include "guide/YTGuide_DataViewController.h"

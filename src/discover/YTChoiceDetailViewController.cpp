#include "discover/YTChoiceDetailViewController.h"

#include "orders/YTChoiceOrderDetailsViewController.h"

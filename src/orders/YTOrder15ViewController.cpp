#include "orders/YTOrder15ViewController.h"

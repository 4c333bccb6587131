#include "orders/YTOrderDetails15ViewController.h"

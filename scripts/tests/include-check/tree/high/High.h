// The higher floor, built on the lower one.
#pragma once
#include "low/Low.h"
int high();

// The part of high built over its paint group.
#pragma once
#include "high/paint/Paint.h"
int highPart();

// What high offers over all of its groups.
#pragma once
#include "high/group/HighPart.h"

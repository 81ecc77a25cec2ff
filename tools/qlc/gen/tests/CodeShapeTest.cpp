#include "tools/qlc/gen/tests/GenSupport.h"

#include "other/Other.h"

int other() {
    return 3;
}

#include "high/High.h"

int high() {
    return low() + 1;
}

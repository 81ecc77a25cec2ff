#include "high/High.h"
#include "low/Low.h"

int main() {
    return high() - low() - 1;
}

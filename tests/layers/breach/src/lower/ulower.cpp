#include "lower/ulower.h"
int Lower() {
    return 1;
}

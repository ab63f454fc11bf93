#include "upper/uupper.h"

#include "lower/ulower.h"
int Upper() {
    return Lower() + 1;
}

// The factory of system ports, whichever backend this system builds.
#include "platform/uPlatform.h"

TPortFactory SystemPortFactory() {
    return [](const std::string&) { return CreateSystemPort(); };
}

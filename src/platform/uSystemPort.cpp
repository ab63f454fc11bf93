// The factory of system ports, whichever backend this system builds.
#include "platform/uSystemPort.h"

namespace kv {

TPortFactory SystemPortFactory() {
    return [](const std::string&) { return CreateSystemPort(); };
}

}  // namespace kv

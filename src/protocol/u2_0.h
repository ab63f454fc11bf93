// The protocol engine the device model creates.
#pragma once

#include "protocol/uBase20.h"

namespace kv {

class T20 : public TBase20 {
public:
    using TBase20::TBase20;
};

}  // namespace kv

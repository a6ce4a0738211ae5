#pragma once

#include <utility>

namespace kelora {

// A property setter's body: stores `value` in `field` and emits `changed` on `object` only when
// the value differs. True when it changed.
template <typename Object, typename Field, typename Value>
bool setNotifying(Object* object, Field& field, Value&& value, void (Object::*changed)()) {
    if (field == value)
        return false;
    field = std::forward<Value>(value);
    (object->*changed)();
    return true;
}

} // namespace kelora

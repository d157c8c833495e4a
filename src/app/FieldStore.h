#pragma once

namespace portsmith::fields {

// Sets `field` to `value` and says whether that changed it: the model's
// change signals fire only for fields that did change.
template <typename T>
bool store(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace portsmith::fields

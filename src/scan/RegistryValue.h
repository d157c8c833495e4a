#pragma once

#include "support/PropertyValue.h"

namespace portsmith {

// The scanner's names for the values a recorded or live registry holds.
using RegistryValue = PropertyValue;
using RegistryArray = PropertyArray;
using RegistryDictionary = PropertyDictionary;
using RegistryDictionaryEntry = PropertyDictionaryEntry;

} // namespace portsmith

#pragma once

#include "NextDefinition.h"

#include <sanitizer/tsan_interface.h>

// The definition that this library hides: Qt's own.
template <typename Function>
Function realFunction(const char *mangledName)
{
    return nextDefinition<Function>(mangledName);
}

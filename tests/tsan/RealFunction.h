#pragma once

#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

#include <cstdio>
#include <cstdlib>

// The definition that this library hides: the next one after it in the search order, Qt's own.
// The mangled name is spelled out because the member functions are not C symbols.
template <typename Function>
Function realFunction(const char *mangledName)
{
    void *found = dlsym(RTLD_NEXT, mangledName);
    if (!found) {
        std::fprintf(stderr, "qt_tsan_annotations: %s not found\n", mangledName);
        std::abort();
    }
    return reinterpret_cast<Function>(found);
}

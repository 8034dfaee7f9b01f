#pragma once
// For a test program or library that replaces one of Qt's functions with its own: the definition
// it hides, the next one after it in the search order, which is Qt's own. The mangled name is
// spelled out because member functions are not C symbols.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

template <typename Function>
Function nextDefinition(const char *mangledName)
{
    void *found = dlsym(RTLD_NEXT, mangledName);
    if (!found) {
        std::fprintf(stderr, "%s: the definition it replaces was not found\n", mangledName);
        std::abort();
    }
    return reinterpret_cast<Function>(found);
}

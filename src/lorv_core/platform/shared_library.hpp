#pragma once
// Libraries a process loads the first time it needs them, instead of
// mapping them at every start.

#include <dlfcn.h>

namespace lorv_core::platform {

// The library of soname `name`, loaded for the rest of the process's life;
// null when it cannot be.
inline void* load_library(const char* name) { return ::dlopen(name, RTLD_NOW | RTLD_LOCAL); }

// A function of a loaded library (or of the libraries it loaded), as the
// pointer type `F`; null when it has none of that name.
template <class F>
F library_symbol(void* library, const char* name) {
    return reinterpret_cast<F>(::dlsym(library, name));
}

}  // namespace lorv_core::platform

#pragma once
// GLib, GDK and GTK, already loaded by the toolkit, looked up at run time: the few of their calls
// the program makes need none of their headers.
#include <dlfcn.h>

namespace kestrum {

/// The function `name` as `F`; null when the process has none by that name.
template <class F>
F gtkFunction(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_DEFAULT, name));
}

}  // namespace kestrum

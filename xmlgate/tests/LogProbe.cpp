// A process that loads the XML access server at run time, for the logging tests:
//   xmlgate_log_probe LIBRARY [HOST-CONFIGURATION]
// With a configuration it sets up logging from that file first, as a host program would. It then
// loads the library, creates and releases two ABDFReader objects and unloads the library again.
#include <dlfcn.h>

#include <cstdio>

#include "platform/Logging.h"
#include "platform/com/Unknown.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    if (argc > 2 && !platform::configureLoggingFromFile(argv[2])) return 3;
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 4;
    }
    using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
    const auto get = reinterpret_cast<GetClassObject>(dlsym(library, "DllGetClassObject"));
    constexpr CLSID kReader = platform::com::guid("{B3030E6F-2767-418B-963D-0F0E28CD134E}");
    IClassFactory* factory = nullptr;
    if (!get || get(kReader, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK) return 5;
    IUnknown* objects[2] = {};
    for (IUnknown*& object : objects)
        if (factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)) != S_OK) return 6;
    for (IUnknown* object : objects) object->Release();
    factory->Release();
    dlclose(library);
    return 0;
}

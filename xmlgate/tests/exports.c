/* Loads the XML access server at run time and finds each of its thirteen names.
 *   exports LIBRARY */
#include <dlfcn.h>
#include <stdio.h>

int main(int argc, char** argv) {
    static const char* const names[] = {
        "CLI_Close", "CLI_OpenRead", "CLI_QDataDescriptor", "CLI_QLastError", "CLI_QMethod", "CLI_QSpectrum",
        "CLI_QSpectrumBinary", "CLI_QSpectrumIndexArray", "CLI_QTune", "DllCanUnloadNow", "DllGetClassObject",
        "DllRegisterServer", "DllUnregisterServer",
    };
    if (argc != 2) return 2;
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "exports: %s\n", dlerror());
        return 1;
    }
    int missing = 0;
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
        if (!dlsym(library, names[i])) {
            fprintf(stderr, "exports: %s is missing\n", names[i]);
            ++missing;
        }
    dlclose(library);
    return missing ? 1 : 0;
}

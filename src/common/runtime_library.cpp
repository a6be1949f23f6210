/*
 * Wraps dlopen and dlsym so that a failure leaves a readable reason in the caller's string.
 */
#include "common/runtime_library.h"

#include <dlfcn.h>

namespace orvane::runtime_library {

void* open(const char* soname, std::string& error) {
    void* lib = dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
    if (!lib) {
        const char* why = dlerror();
        error = why ? why : std::string(soname) + " could not be loaded";
    }
    return lib;
}

void* find(void* lib, const char* name, std::string& error) {
    void* fn = lib ? dlsym(lib, name) : nullptr;
    // An earlier reason is kept, so with several lookups the first missing name is reported.
    if (!fn && error.empty()) error = std::string("the function ") + name + " is missing";
    return fn;
}

}  // namespace orvane::runtime_library

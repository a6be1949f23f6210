#pragma once
// Libraries opened on first use rather than linked: the loader binds every linked library
// before main, on the path to the window, and most of these are not needed until later.
#include <string>

namespace orvane::runtime_library {

// Opens `soname` (never closed: its functions may run until the process ends); null with the
// loader's reason in `error`. Safe to call from any thread.
void* open(const char* soname, std::string& error);

// Looks `name` up in `lib`; when it is missing and `error` is still empty, names it there.
void* find(void* lib, const char* name, std::string& error);

template <class Fn>
bool bind(void* lib, const char* name, Fn& out, std::string& error) {
    out = reinterpret_cast<Fn>(find(lib, name, error));
    return out != nullptr;
}

// Opens `soname` and has `fill(lib, functions, error)` bind its functions; the table, kept for
// the process, or null with the reason in `error` when the library or a function is missing.
template <class Functions, class Fill>
const Functions* load(const char* soname, Fill fill, std::string& error) {
    Functions functions{};
    if (void* lib = open(soname, error)) fill(lib, functions, error);
    return error.empty() ? new Functions(functions) : nullptr;
}

}  // namespace orvane::runtime_library

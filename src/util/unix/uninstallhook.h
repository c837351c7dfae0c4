// SPDX-License-Identifier: MIT
// The product's uninstall hook: a shared library named by the install log
// whose entry point runs inside this process before anything is removed.
//
// The entry point is "PreUninstall" or, when the library does not export
// that name, "_PreUninstall": a C function without arguments returning a
// 32-bit int, 0 for success. The library is loaded with every symbol bound at
// once (RTLD_NOW), so a library with unresolved symbols fails to load rather
// than failing in the middle of the hook. The name goes to the loader as the
// log gives it: with a slash it is a path (relative ones from the current
// directory), without one it is looked up in the loader's search path.
#pragma once

#include <string>

namespace uninstall {

class UninstallHook {
  public:
    // `libraryName` exactly as the install log holds it.
    explicit UninstallHook(std::wstring libraryName);

    // Loads the library and calls its entry point. Returns normally when the
    // hook returned 0 (the library is then closed again). Otherwise raises
    // FatalError, each filled with the library name as given:
    //   86 "Cannot load library '%s'"                     loading failed
    //   91 "Cannot find 'PreUninstall' dll entry in '%s'" no entry point
    //   92 "'PreUninstall' call from '%s' failed - exit code %u"
    //                                      the hook returned nonzero
    // and FatalError 55 when the name cannot be converted to the locale's
    // encoding. After 91 or 92 the library stays loaded until the process
    // ends (see the implementation for why).
    void callPreUninstall();

    const std::wstring& getLibraryName() const { return libraryName; }

  private:
    // dlopen(RTLD_NOW) of the converted name; never null (raises 86).
    void* loadLibrary();

    std::wstring libraryName;
};

}  // namespace uninstall

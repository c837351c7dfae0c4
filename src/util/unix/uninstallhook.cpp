// SPDX-License-Identifier: MIT
#include "util/unix/uninstallhook.h"

#include <dlfcn.h>

#include <cstdint>
#include <memory>
#include <utility>

#include "util/exception.h"
#include "util/messages.h"
#include "util/unix/xstring_md.h"

namespace uninstall {

namespace {

constexpr const char* kEntryPoint = "PreUninstall";
constexpr const char* kEntryPointAlternative = "_PreUninstall";

using EntryPoint = std::int32_t (*)();

struct LibraryCloser {
    void operator()(void* handle) const { dlclose(handle); }
};

}  // namespace

UninstallHook::UninstallHook(std::wstring libraryName) : libraryName(std::move(libraryName)) {}

void* UninstallHook::loadLibrary() {
    const std::string native = pathToNative(libraryName);
    void* handle = dlopen(native.c_str(), RTLD_NOW);
    if (handle == nullptr) {
        throw FatalError(msg::CannotLoadLibrary, libraryName);
    }
    return handle;
}

void UninstallHook::callPreUninstall() {
    // The handle is deliberately not owned until the hook has succeeded. A
    // hook that failed may have left threads, atexit handlers or callbacks
    // registered elsewhere that point into its code; unloading it could turn
    // those into jumps into unmapped memory. The run ends right after a
    // failure, which releases the library with the process.
    void* handle = loadLibrary();
    void* symbol = dlsym(handle, kEntryPoint);
    if (symbol == nullptr) {
        symbol = dlsym(handle, kEntryPointAlternative);
    }
    if (symbol == nullptr) {
        throw FatalError(msg::NoHookEntry, libraryName);
    }
    const EntryPoint entry = reinterpret_cast<EntryPoint>(symbol);
    const std::int32_t result = entry();
    if (result != 0) {
        throw FatalError(msg::HookFailed, libraryName, static_cast<std::uint32_t>(result));
    }
    const std::unique_ptr<void, LibraryCloser> library(handle);
}

}  // namespace uninstall

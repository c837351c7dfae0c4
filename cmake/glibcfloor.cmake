# SPDX-License-Identifier: MIT
# The shipped programs run on any Linux with glibc 2.17 or later, whatever
# glibc they are built against: uninstall_shipped_program(TARGET) links the
# C++ runtime in statically and, with the floor on, sends every reference to
# a symbol newer than 2.17 (or gone from 2.17's libraries) to the
# replacements of src/util/unix/glibcfloor.cpp. tools/check-glibc-floor.sh
# checks the result.
#
# Sets UNINSTALL_RUNTIME_IS_STATIC and UNINSTALL_GLIBC_FLOOR_ACTIVE.

option(UNINSTALL_GLIBC_FLOOR "Make the shipped programs run on glibc 2.17 and later" ON)

# Every symbol the programs or the static C++ runtime may need in a newer
# version than 2.17. tools/check-glibc-floor.sh names the one to add here
# when a change brings in another.
set(UNINSTALL_FLOOR_WRAPPED
    __libc_start_main __libc_single_threaded _dl_find_object
    stat lstat fstat fstatat stat64 lstat64 fstat64 fstatat64 statx getrandom close_range
    pthread_create pthread_join pthread_once __pthread_key_create pthread_sigmask
    dlopen dlsym dlerror dlinfo)

set(UNINSTALL_RUNTIME_IS_STATIC OFF)
set(UNINSTALL_GLIBC_FLOOR_ACTIVE OFF)
# The sanitizers bring runtimes of their own that expect the shared C++
# library.
if(UNINSTALL_STATIC_RUNTIME AND NOT UNINSTALL_SANITIZE AND NOT UNINSTALL_TSAN
   AND NOT UNINSTALL_FUZZ)
    set(UNINSTALL_RUNTIME_IS_STATIC ON)
endif()

# The replacements are built wherever the floor is known, so that the tests
# can hold them against the C library in any configuration.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux"
   AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|amd64|AMD64|aarch64|arm64)$")
    add_library(uninstall_glibcfloor OBJECT src/util/unix/glibcfloor.cpp)
    target_include_directories(uninstall_glibcfloor PUBLIC ${CMAKE_SOURCE_DIR}/src)
    # Lets --gc-sections drop the replacements a program does not use, and
    # with them their references to the old libraries.
    target_compile_options(uninstall_glibcfloor PRIVATE -ffunction-sections -fdata-sections)
    if(UNINSTALL_GLIBC_FLOOR AND UNINSTALL_RUNTIME_IS_STATIC)
        set(UNINSTALL_GLIBC_FLOOR_ACTIVE ON)
    endif()
elseif(UNINSTALL_GLIBC_FLOOR)
    message(STATUS "glibc floor: not known for ${CMAKE_SYSTEM_PROCESSOR}; "
                   "the programs need the glibc they were built with")
endif()

function(uninstall_shipped_program target)
    if(NOT UNINSTALL_RUNTIME_IS_STATIC)
        return()
    endif()
    # Dropping unreferenced sections also drops the runtime's uses of the
    # newest glibc functions that the program never calls.
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--gc-sections)
    if(NOT UNINSTALL_GLIBC_FLOOR_ACTIVE)
        return()
    endif()
    target_link_libraries(${target} PRIVATE uninstall_glibcfloor)
    foreach(symbol IN LISTS UNINSTALL_FLOOR_WRAPPED)
        target_link_options(${target} PRIVATE "LINKER:--wrap=${symbol}")
    endforeach()
    # Before 2.34 the threads and dlopen() live in libraries of their own;
    # they are still there (empty) in newer glibc, so the program names them
    # and finds the old versions wherever they are.
    target_link_libraries(${target} PRIVATE
        "-Wl,--push-state,--no-as-needed" "-l:libpthread.so.0" "-l:libdl.so.2"
        "-Wl,--pop-state")
endfunction()

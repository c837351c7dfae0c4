# SPDX-License-Identifier: MIT
# CMake package configuration of mkinstalllog: lets a CMake project leave
# install.log and the uninstaller in its product directory at installation.
#
#   find_package(mkinstalllog 1 REQUIRED)
#   mkinstalllog_install(PRODUCT "Foo" [LANGUAGE N] [HOOK LIB|SCRIPT] [DIRECTORY DIR]
#                        [EXCLUDE PATTERN...] [RECURSIVE SUBDIR...]
#                        [CONFIG PATTERN...])
#
# mkinstalllog_install() adds an install step that runs after every other
# install rule of the project: `cmake --install` (with or without DESTDIR,
# with or without --prefix) then writes DIR/install.log for the files the
# installation put in place (CMAKE_INSTALL_MANIFEST_FILES) and the
# directories below DIR that hold them, with the log's content record
# (DIR/install.log.record), copies the uninstaller to DIR/uninstall, and
# adds the three to install_manifest.txt. CONFIG marks configuration files
# (--config): a changed one is kept as "a configuration file". DIR is the
# installation prefix unless DIRECTORY names another (relative to the
# prefix, or absolute). Files installed outside DIR are logged alone. The
# other options are mkinstalllog's (see mkinstalllog(1)).
#
# Sets MKINSTALLLOG_EXECUTABLE, the mkinstalllog program the step runs.

# Deferred calls came with CMake 3.19.
if(CMAKE_VERSION VERSION_LESS 3.19)
    set(mkinstalllog_FOUND FALSE)
    set(mkinstalllog_NOT_FOUND_MESSAGE "mkinstalllog_install() needs CMake 3.19 or later")
    return()
endif()

get_filename_component(_mkinstalllog_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
find_program(MKINSTALLLOG_EXECUTABLE mkinstalllog HINTS "${_mkinstalllog_prefix}/bin"
             DOC "mkinstalllog, which writes a product's install log")
unset(_mkinstalllog_prefix)

if(NOT MKINSTALLLOG_EXECUTABLE)
    set(mkinstalllog_FOUND FALSE)
    set(mkinstalllog_NOT_FOUND_MESSAGE "the mkinstalllog program is not installed beside its "
                                       "package configuration, nor on the path")
    return()
endif()

function(mkinstalllog_install)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "PRODUCT;LANGUAGE;HOOK;DIRECTORY"
                          "EXCLUDE;RECURSIVE;CONFIG")
    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "mkinstalllog_install: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT arg_PRODUCT)
        message(FATAL_ERROR "mkinstalllog_install: PRODUCT is required")
    endif()
    get_property(done GLOBAL PROPERTY _mkinstalllog_install_called)
    if(done)
        message(FATAL_ERROR "mkinstalllog_install: called twice; one product has one log")
    endif()
    set_property(GLOBAL PROPERTY _mkinstalllog_install_called TRUE)

    # Everything but the directory and the file list is fixed now; the
    # options go into the install script as one quoted list.
    set(options --with-uninstaller --product "${arg_PRODUCT}")
    if(DEFINED arg_LANGUAGE)
        list(APPEND options --language "${arg_LANGUAGE}")
    endif()
    if(DEFINED arg_HOOK)
        list(APPEND options --hook "${arg_HOOK}")
    endif()
    foreach(pattern IN LISTS arg_EXCLUDE)
        list(APPEND options "--exclude=${pattern}")
    endforeach()
    foreach(subdir IN LISTS arg_RECURSIVE)
        list(APPEND options "--recursive=${subdir}")
    endforeach()
    foreach(pattern IN LISTS arg_CONFIG)
        list(APPEND options "--config=${pattern}")
    endforeach()
    set(MKINSTALLLOG_QUOTED_OPTIONS)
    foreach(option IN LISTS options)
        string(APPEND MKINSTALLLOG_QUOTED_OPTIONS " [==[${option}]==]")
    endforeach()
    set(MKINSTALLLOG_DIRECTORY "${arg_DIRECTORY}")
    set(MKINSTALLLOG_LIST_FILE "${CMAKE_BINARY_DIR}/mkinstalllog_installed_files.txt")
    set(step "${CMAKE_BINARY_DIR}/mkinstalllog_install_step.cmake")
    configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/mkinstalllogInstallStep.cmake.in" "${step}"
                   @ONLY)
    # Deferred to the end of the top-level directory, so that the step comes
    # after the install rules of every directory of the project. A deferred
    # call reads its arguments when it runs: EVAL puts the paths in now.
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [==[${CMAKE_SOURCE_DIR}]==] CALL
                                             install SCRIPT [==[${step}]==])")
endfunction()

# SPDX-License-Identifier: MIT
# Locales that the tests run under, generated into the build tree so that no
# test depends on what the machine has installed. Tests get LOCPATH pointing
# here. Each entry is NAME=SOURCE:CHARMAP; NAME is the directory (and so the
# locale name a test passes in LC_ALL).
set(UNINSTALL_TEST_LOCALES
    en_US.UTF-8=en_US:UTF-8
    de_DE.UTF-8=de_DE:UTF-8
    ru_RU.KOI8-R=ru_RU:KOI8-R
    ru_RU.UTF-8=ru_RU:UTF-8
    fr_FR.ISO-8859-1=fr_FR:ISO-8859-1
    fr_FR.UTF-8=fr_FR:UTF-8
    ja_JP.UTF-8=ja_JP:UTF-8
    es_ES.UTF-8=es_ES:UTF-8
    es_ES@euro=es_ES:UTF-8
    it_IT.UTF-8=it_IT:UTF-8
    pl_PL.UTF-8=pl_PL:UTF-8
    pt_BR.UTF-8=pt_BR:UTF-8
    pt_br=pt_BR:UTF-8
    pt_PT.UTF-8=pt_PT:UTF-8
    zh_CN.UTF-8=zh_CN:UTF-8
    he_IL.UTF-8=he_IL:UTF-8
    nl_NL=nl_NL:ISO-8859-1
    german=de_DE:UTF-8
    polish=pl_PL:UTF-8
    portuguese=pt_PT:UTF-8
    en_US.ISO-8859-1=en_US:ISO-8859-1
    pl_PL.ISO-8859-2=pl_PL:ISO-8859-2
    ja_JP.EUC-JP=ja_JP:EUC-JP
    # glibc expands the names german, polish and portuguese through its
    # locale.alias (to de_DE.ISO-8859-1, pl_PL.ISO-8859-2, pt_PT.ISO-8859-1)
    # before it searches LOCPATH; setlocale still answers with the name asked
    # for. So those names only load when their targets exist.
    de_DE.ISO-8859-1=de_DE:ISO-8859-1
    pt_PT.ISO-8859-1=pt_PT:ISO-8859-1
)

set(UNINSTALL_LOCPATH ${CMAKE_BINARY_DIR}/locale)
set(_locale_outputs)
foreach(entry IN LISTS UNINSTALL_TEST_LOCALES)
    string(REPLACE "=" ";" parts "${entry}")
    list(GET parts 0 name)
    list(GET parts 1 origin)
    string(REPLACE ":" ";" origin "${origin}")
    list(GET origin 0 source)
    list(GET origin 1 charmap)
    set(out ${UNINSTALL_LOCPATH}/${name}/LC_CTYPE)
    # localedef exits 1 on mere warnings and still writes the locale; the
    # output file decides, and when it is missing localedef's own words say
    # why (most often: the locales package, which holds the sources, is not
    # installed).
    set(log ${UNINSTALL_LOCPATH}/${name}.localedef.log)
    add_custom_command(
        OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${UNINSTALL_LOCPATH}
        COMMAND sh -c "localedef -c -i ${source} -f ${charmap} '${UNINSTALL_LOCPATH}/${name}' >'${log}' 2>&1; test -f '${out}' && exit 0; echo 'localedef -i ${source} -f ${charmap} failed:' >&2; cat '${log}' >&2; exit 1"
        VERBATIM)
    list(APPEND _locale_outputs ${out})
endforeach()
add_custom_target(test_locales ALL DEPENDS ${_locale_outputs})

# The texts a program looks up by their English wording through its lookup
# functions (BRSLocalized, localized, localizedText, localize) or marked
# with BRS_LOCALIZABLE (common/localizablemark.h), written as
# QT_TRANSLATE_NOOP entries of the "Localizable" context so that lupdate
# finds them. Run as a script:
#   cmake -DSOURCES_FILE=<list, one a line> -DOUTPUT=<file.cpp> -P BrsLocalizableTexts.cmake
# or include it and call brs_write_localizable_texts.

function(brs_write_localizable_texts output)
    set(literal "\"([^\"\\\\]|\\\\.)*\"")
    set(space "[ \t\r\n]*")
    set(call "(BRSLocalized|BRS_LOCALIZABLE|localizedText|localized|localize)\\(${space}(${literal}${space})+\\)")
    set(entries "")
    foreach(source IN LISTS ARGN)
        if(NOT source MATCHES "\\.(cpp|h)$")
            continue()
        endif()
        file(READ "${source}" content)
        # One call at a time: a text may hold a semicolon, which a CMake
        # list would split.
        while(content MATCHES "${call}")
            set(found "${CMAKE_MATCH_0}")
            string(FIND "${content}" "${found}" at)
            string(LENGTH "${found}" length)
            math(EXPR after "${at} + ${length}")
            string(SUBSTRING "${content}" ${after} -1 content)
            string(REGEX REPLACE "^[A-Za-z_]+\\(${space}" "" text "${found}")
            string(REGEX REPLACE "${space}\\)$" "" text "${text}")
            string(APPEND entries "    QT_TRANSLATE_NOOP(\"Localizable\", ${text}),\n")
        endwhile()
    endforeach()
    string(CONCAT text "// Generated from the program's sources: the texts it looks up.\n"
           "#include <QtCore/QtGlobal>\n"
           "[[maybe_unused]] static const char* const kLocalizableTexts[] = {\n"
           "${entries}    nullptr};\n")
    # An unchanged list keeps its time stamp, so lupdate is not run for nothing.
    set(old "")
    if(EXISTS "${output}")
        file(READ "${output}" old)
    endif()
    if(NOT old STREQUAL text)
        file(WRITE "${output}" "${text}")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE AND DEFINED OUTPUT)
    file(STRINGS "${SOURCES_FILE}" sources)
    brs_write_localizable_texts("${OUTPUT}" ${sources})
endif()

# The check of a program's translation table: lupdate reads the sources into
# a copy of the table, and the check fails when a text has no finished
# translation or the table keeps one for a text that no longer exists.
#   cmake -DLUPDATE=<lupdate> -DTS=<table.ts> -DSOURCES_FILE=<list> -DWORK=<dir>
#         -P BrsCheckLocalizableTable.cmake
include(${CMAKE_CURRENT_LIST_DIR}/BrsLocalizableTexts.cmake)

file(STRINGS "${SOURCES_FILE}" sources)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
brs_write_localizable_texts("${WORK}/localizable_texts.cpp" ${sources})
get_filename_component(name "${TS}" NAME)
file(COPY_FILE "${TS}" "${WORK}/${name}")
execute_process(
    COMMAND "${LUPDATE}" -silent -locations none "@${SOURCES_FILE}" "${WORK}/localizable_texts.cpp"
            -ts "${WORK}/${name}"
    RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "lupdate failed on ${TS}: ${errors}")
endif()

file(READ "${WORK}/${name}" table)
set(problems "")
set(count 0)
# One message at a time; its source and the kind of its translation.
while(table MATCHES "<message[^>]*>(.*)")
    set(rest "${CMAKE_MATCH_1}")
    string(FIND "${rest}" "</message>" end)
    string(SUBSTRING "${rest}" 0 ${end} message)
    math(EXPR end "${end} + 10")
    string(SUBSTRING "${rest}" ${end} -1 table)
    if(message MATCHES "<translation type=\"(unfinished|vanished|obsolete)\"")
        set(kind "${CMAKE_MATCH_1}")
        string(REGEX MATCH "<source>([^<]*)</source>" ignored "${message}")
        string(APPEND problems "  ${kind}: \"${CMAKE_MATCH_1}\"\n")
        math(EXPR count "${count} + 1")
    endif()
endwhile()
if(count GREATER 0)
    message(FATAL_ERROR
        "${TS}: ${count} texts without a finished translation (unfinished) or "
        "translated for texts that no longer exist (vanished, obsolete); run the "
        "build's update_translations target and complete the table:\n${problems}")
endif()
message(STATUS "${TS}: every text has its translation")

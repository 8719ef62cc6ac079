# A program's "Localizable" table in German (and any language added next to
# it): lupdate keeps the Linguist source in step with the program's sources
# (the update_translations target), lrelease compiles it into the bundle's
# resources, staged for the tests and installed with the bundle, and a test
# fails while a text lacks its translation or a translation outlives its text.
#
#   brs_add_localizable_table(<target> TS <file.ts> RESOURCES_DIR <staging dir>
#                             BUNDLE <installed bundle dir> SOURCE_DIRS <dir>...)
set(BRS_SOURCE_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

function(brs_add_localizable_table target)
    cmake_parse_arguments(arg "" "TS;RESOURCES_DIR;BUNDLE" "SOURCE_DIRS" ${ARGN})
    set(sources "")
    foreach(dir IN LISTS arg_SOURCE_DIRS)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h ${dir}/*.ui)
        list(APPEND sources ${found})
    endforeach()
    list(SORT sources)
    set(sources_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_localizable_sources.txt)
    list(JOIN sources "\n" listing)
    file(WRITE ${sources_file} "${listing}\n")

    # The texts of the lookup functions, for lupdate.
    set(texts ${CMAKE_CURRENT_BINARY_DIR}/${target}_localizable_texts.cpp)
    add_custom_command(OUTPUT ${texts}
        COMMAND ${CMAKE_COMMAND} -DOUTPUT=${texts} -DSOURCES_FILE=${sources_file}
                -P ${BRS_SOURCE_CMAKE_DIR}/BrsLocalizableTexts.cmake
        DEPENDS ${sources} ${BRS_SOURCE_CMAKE_DIR}/BrsLocalizableTexts.cmake
        COMMENT "Listing the texts of ${target}")
    add_custom_target(${target}_localizable_texts DEPENDS ${texts})
    qt_add_lupdate(${target} TS_FILES ${arg_TS} SOURCES ${sources} ${texts}
        OPTIONS -locations none)
    add_dependencies(${target}_lupdate ${target}_localizable_texts)

    set_source_files_properties(${arg_TS} PROPERTIES OUTPUT_LOCATION ${arg_RESOURCES_DIR})
    qt_add_lrelease(${target} TS_FILES ${arg_TS} QM_FILES_OUTPUT_VARIABLE qm_files)
    brs_install_resources("${arg_BUNDLE}" ${qm_files})

    get_filename_component(ts_name ${arg_TS} NAME_WE)
    add_test(NAME ${target}_localizable_table_complete
        COMMAND ${CMAKE_COMMAND} -DLUPDATE=$<TARGET_FILE:Qt6::lupdate> -DTS=${arg_TS}
                -DSOURCES_FILE=${sources_file}
                -DWORK=${CMAKE_CURRENT_BINARY_DIR}/${target}_${ts_name}_check
                -P ${BRS_SOURCE_CMAKE_DIR}/BrsCheckLocalizableTable.cmake)
endfunction()

# The installed layout inside the root prefix, the Linux file-system
# hierarchy as common/paths.h names it: `cmake --install <build> --prefix R`
# gives a root R, and the Debian package puts the same tree under "/".
#   programs and bundles        usr/lib/briselx
#   commands a person types     usr/bin, usr/sbin (links into usr/lib/briselx)
#   systemd units               lib/systemd/system
#   administrator's settings    etc/default (conffiles of the package)
#   documentation               usr/share/doc/briselx
#
# The system's paths are read from common/paths.h, the one list of them:
# each single-line `inline constexpr std::string_view kName = "value";`
# becomes BRS_PATH_kName here, for the install rules and for the files of
# packaging/ that name a path (@BRS_PATH_kName@, see brs_configure_file).
file(STRINGS "${CMAKE_SOURCE_DIR}/common/paths.h" brs_path_lines
     REGEX "^inline constexpr std::string_view k[A-Za-z0-9]+ = \"[^\"]*\";")
foreach(line IN LISTS brs_path_lines)
    string(REGEX MATCH "(k[A-Za-z0-9]+) = \"([^\"]*)\"" matched "${line}")
    set(BRS_PATH_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
endforeach()
foreach(required kSupportDir kPrefPane kDaemonWorker kDriverProgram kFileHelperProgram
                 kFileHelperTempDir kUninstallBundle kSystemdUnitDir)
    if(NOT DEFINED BRS_PATH_${required})
        message(FATAL_ERROR "common/paths.h does not define ${required} on one line")
    endif()
endforeach()

string(REGEX REPLACE "^/" "" BRS_SUPPORT_DIR "${BRS_PATH_kSupportDir}")
string(REGEX REPLACE "^/" "" BRS_PREFPANE_DIR "${BRS_PATH_kPrefPane}")
set(BRS_BIN_DIR "usr/bin")
set(BRS_SBIN_DIR "usr/sbin")
set(BRS_UNIT_DIR "lib/systemd/system")
set(BRS_DEFAULTS_DIR "etc/default")
set(BRS_DOC_DIR "usr/share/doc/briselx")
set(BRS_MAN_DIR "usr/share/man")

# brs_install_program(<target>): a plain program in the support folder.
function(brs_install_program target)
    install(TARGETS ${target} RUNTIME DESTINATION "${BRS_SUPPORT_DIR}")
endfunction()

# brs_install_command(<program> <bin-dir>): a relative link bin-dir/<program>
# to the program in the support folder, so a shell finds it.
function(brs_install_command program bin_dir)
    file(RELATIVE_PATH target "/${bin_dir}" "/${BRS_SUPPORT_DIR}/${program}")
    set(link "${CMAKE_BINARY_DIR}/commands/${bin_dir}/${program}")
    file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/commands/${bin_dir}")
    file(CREATE_LINK "${target}" "${link}" SYMBOLIC)
    install(FILES "${link}" DESTINATION "${bin_dir}")
endfunction()

# brs_install_bundle(<target> <bundle-dir>): X.app/Contents/MacOS/X.
function(brs_install_bundle target bundle_dir)
    install(TARGETS ${target} RUNTIME DESTINATION "${bundle_dir}/Contents/MacOS"
                              LIBRARY DESTINATION "${bundle_dir}/Contents/MacOS")
endfunction()

# brs_install_resources(<bundle-dir> files...): files under Contents/Resources.
function(brs_install_resources bundle_dir)
    install(FILES ${ARGN} DESTINATION "${bundle_dir}/Contents/Resources")
endfunction()

# brs_configure_file(<source> <out-var>): a file of the source tree with its
# @BRS_PATH_kName@ (and @BRS_...@) words replaced, in the build folder.
function(brs_configure_file source out_var)
    file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}" "${source}")
    set(out "${CMAKE_BINARY_DIR}/configured/${relative}")
    configure_file("${source}" "${out}" @ONLY)
    set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

# The installed layout inside the root prefix: it mirrors the bundle layout the
# system's paths refer to, so `cmake --install <build> --prefix R` gives a root R.
set(BRS_SUPPORT_DIR "Library/Application Support/BriselX")
set(BRS_PREFPANE_DIR "Library/PreferencePanes/BRSPrefs.prefPane")
# Programs an administrator runs from a shell.
set(BRS_SBIN_DIR "usr/sbin")

# brs_install_program(<target>): a plain program in the support folder.
function(brs_install_program target)
    install(TARGETS ${target} RUNTIME DESTINATION "${BRS_SUPPORT_DIR}")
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

# The Debian package: CPack lays the system out with the install rules at
# "/" and adds the maintainer scripts (which call brsfilehelper and
# deb-systemd-helper) and the list of conffiles.
#   cpack --config <build>/CPackConfig.cmake -B <folder>
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME briselx)
set(CPACK_PACKAGE_VENDOR "Halvorn")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Brisel X 2 personal network firewall")
# One text: CPack indents each line of it in the control file.
set(CPACK_PACKAGE_DESCRIPTION
    "A personal network firewall: a root daemon that controls a packet-filter
engine, a per-user alert application, a configuration window, a tray
status item and maintenance tools.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Brisel X developers <briselx@halvorn.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries from the programs themselves; the services the system uses.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "dbus, systemd, pkexec | policykit-1, iptables")
# Everything the package installs under /etc is a conffile.
set(brs_conffiles "${CMAKE_BINARY_DIR}/packaging/conffiles")
string(REPLACE ";" "\n" brs_conffiles_text "${BRS_CONFFILES}")
file(WRITE "${brs_conffiles}" "${brs_conffiles_text}\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    "${CMAKE_SOURCE_DIR}/packaging/debian/postinst;${CMAKE_SOURCE_DIR}/packaging/debian/prerm;${CMAKE_SOURCE_DIR}/packaging/debian/postrm;${brs_conffiles}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)

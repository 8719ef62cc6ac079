# The Debian package: CPack lays the system out with the install rules at
# "/" and adds the maintainer scripts, which call brsfilehelper.
#   cpack --config <build>/CPackConfig.cmake -B <folder>
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME briselx)
set(CPACK_PACKAGE_VENDOR "Halvorn")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Brisel X 2 personal network firewall")
set(CPACK_PACKAGE_DESCRIPTION
    "A personal network firewall: a root daemon that controls a packet-filter\n"
    "engine, a per-user alert application, a configuration window, a tray\n"
    "status item and maintenance tools.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Brisel X developers <briselx@halvorn.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries from the programs themselves; the services the system uses.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "dbus, systemd, pkexec | policykit-1, iptables")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    "${CMAKE_SOURCE_DIR}/packaging/debian/postinst;${CMAKE_SOURCE_DIR}/packaging/debian/prerm;${CMAKE_SOURCE_DIR}/packaging/debian/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)

# Third-party libraries the system builds on; nothing else is vendored.
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(TIRPC REQUIRED IMPORTED_TARGET libtirpc)
# libplist++ needs the C library on the link line too (dates go through its C API).
# The driver's real packet source.
pkg_check_modules(NETFILTER_QUEUE REQUIRED IMPORTED_TARGET libnetfilter_queue)
pkg_check_modules(PLISTXX REQUIRED IMPORTED_TARGET libplist++-2.0 libplist-2.0)
# The hardware database that names network controllers.
pkg_check_modules(UDEV REQUIRED IMPORTED_TARGET libudev)
find_package(Qt6 REQUIRED COMPONENTS Core DBus Widgets Network Test LinguistTools)
find_package(GTest REQUIRED)
if(BRS_BENCH)
    find_package(benchmark REQUIRED)
endif()

# The application rules panel (tab 2): the outline, its data source and
# view, the rule sheet and the application cache.
# brsprefspanel.h is listed so that its Q_OBJECT class is moc-compiled.
target_sources(brsprefs PRIVATE
    brsprefspanel.h
    brsappalerts.cpp
    hvappcache.cpp
    hvoutlinesource.cpp
    hvcontextoutline.cpp
    brsappsheet.cpp
    brsappaddress.cpp
    brsapplicationspanel.cpp
    brsapplicationspanel.ui
    brsappsheet.ui)
target_link_libraries(brsprefs PUBLIC brsappicons brsnotation ZLIB::ZLIB)

# The gate in front of both loopback HTTP servers is written against
# cpp-httplib's server.
pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
target_link_libraries(sablemoor_util PUBLIC PkgConfig::CPP_HTTPLIB)

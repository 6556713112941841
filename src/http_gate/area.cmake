# The gate in front of both loopback HTTP servers is written against
# cpp-httplib's server; the servers reach the library through it.
pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
target_link_libraries(sablemoor_http_gate PUBLIC PkgConfig::CPP_HTTPLIB)

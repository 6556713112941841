# The agent server speaks HTTP through cpp-httplib, as the page's bridge does.
pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
target_link_libraries(sablemoor_mcp PUBLIC PkgConfig::CPP_HTTPLIB)
# The chat assistant reaches its model server through libcurl.
pkg_check_modules(LIBCURL REQUIRED IMPORTED_TARGET libcurl)
target_link_libraries(sablemoor_mcp PUBLIC PkgConfig::LIBCURL)

# The chat assistant reaches its model server through libcurl.
pkg_check_modules(LIBCURL REQUIRED IMPORTED_TARGET libcurl)
target_link_libraries(sablemoor_mcp PUBLIC PkgConfig::LIBCURL)

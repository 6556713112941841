# The credential store talks to a Secret Service through libsecret.
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
target_link_libraries(sablemoor_command_layer PUBLIC PkgConfig::LIBSECRET)

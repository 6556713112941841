# Arbitrary-precision integers of the math expressions and the bit actions.
pkg_check_modules(GMP REQUIRED IMPORTED_TARGET gmp gmpxx)
target_link_libraries(sablemoor_core PUBLIC PkgConfig::GMP)

# Arbitrary-precision integers of the math expressions, the bit actions and
# the tables' number keys.
pkg_check_modules(GMP REQUIRED IMPORTED_TARGET gmp gmpxx)
target_link_libraries(sablemoor_ra_model PUBLIC PkgConfig::GMP)

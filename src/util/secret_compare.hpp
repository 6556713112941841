// Comparing secrets (bearer tokens): the time taken does not depend on
// where, or whether, two texts of the same length differ.
#pragma once

#include <string_view>

namespace util::secret {

// True when both texts are equal and not empty.
bool equal(std::string_view a, std::string_view b);

}  // namespace util::secret

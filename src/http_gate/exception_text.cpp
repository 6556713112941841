/*
 * Rethrows the held exception to sort it by type; a null pointer or a non-standard type gets the
 * generic text.
 */
#include "http_gate/exception_text.hpp"

#include <new>

namespace http_gate {

std::string exception_text(std::exception_ptr ep) {
  try {
    if (ep) std::rethrow_exception(ep);
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "internal error";
}

}  // namespace http_gate

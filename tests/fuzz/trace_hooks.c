/* The comparison-tracing hooks that code compiled with
   -fsanitize-coverage=trace-cmp calls, as weak no-ops. Every executable of
   the sanitizer build links this file: libFuzzer's own hooks replace these
   in the fuzz harnesses, the tests and the program run with the no-ops, and
   the float compares (which libFuzzer does not trace) stay no-ops in all. */
#include <stdint.h>

#define HOOK2(name, type) \
  __attribute__((weak)) void name(type a, type b) { (void)a; (void)b; }

HOOK2(__sanitizer_cov_trace_cmp1, uint8_t)
HOOK2(__sanitizer_cov_trace_cmp2, uint16_t)
HOOK2(__sanitizer_cov_trace_cmp4, uint32_t)
HOOK2(__sanitizer_cov_trace_cmp8, uint64_t)
HOOK2(__sanitizer_cov_trace_const_cmp1, uint8_t)
HOOK2(__sanitizer_cov_trace_const_cmp2, uint16_t)
HOOK2(__sanitizer_cov_trace_const_cmp4, uint32_t)
HOOK2(__sanitizer_cov_trace_const_cmp8, uint64_t)
HOOK2(__sanitizer_cov_trace_cmpf, float)
HOOK2(__sanitizer_cov_trace_cmpd, double)

__attribute__((weak)) void __sanitizer_cov_trace_switch(uint64_t value, uint64_t* cases) {
  (void)value;
  (void)cases;
}

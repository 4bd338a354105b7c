#include <sched.h>
#include <unistd.h>

#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33)) && defined(__x86_64__)
// The header's inline functions return C's _Bool, which clang's C++ lacks.
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#define HALVMT32_GLIBC_FEATURES 1
#endif

#include "processors.h"

bool processor_has_avx2() {
#if HALVMT32_GLIBC_FEATURES
  // What the C library found at start-up: no CPUID of our own, each of
  // which traps to the hypervisor on a virtual machine (4.7 us each on the
  // one measured, and __builtin_cpu_supports ran twelve at every start).
  static const bool avx2 = CPU_FEATURE_ACTIVE(AVX2);
  return avx2;
#elif defined(__x86_64__) && defined(__GNUC__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
#else
  return false;
#endif
}

namespace {

int count_usable_processors() {
#ifdef __linux__
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    return count > 0 ? count : 1;
  }
#endif
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

}  // namespace

int usable_processors() {
  static const int count = count_usable_processors();
  return count;
}

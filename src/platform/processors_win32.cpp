#include <windows.h>

#include "processors.h"

// The system's own answer (PF_AVX2_INSTRUCTIONS_AVAILABLE) is not there on
// every Windows 10: the processor is asked, as libgcc asks it.
bool processor_has_avx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

namespace {

int count_usable_processors() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 1;
  int count = 0;
  for (; process != 0; process &= process - 1) ++count;
  return count;
}

}  // namespace

int usable_processors() {
  static const int count = count_usable_processors();
  return count;
}

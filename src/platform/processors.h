// What the processors that run the program can do, and how many of them
// it may use.
#ifndef HALVMT32_PROCESSORS_H_
#define HALVMT32_PROCESSORS_H_

// True where the processor runs AVX2 and the system keeps its registers.
bool processor_has_avx2();

// The processors that this process may run on (its affinity, a cgroup's
// share aside), as they were at its first call; at least 1.
int usable_processors();

#endif  // HALVMT32_PROCESSORS_H_

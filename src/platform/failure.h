// A step of the host's that failed: what it was doing, and the errno.
#ifndef HALVMT32_FAILURE_H_
#define HALVMT32_FAILURE_H_

struct Failure {
  int error = 0;             // 0: nothing failed
  const char* step = "";     // "writing the copy", say: what failed, for the message
  bool failed() const { return error != 0; }
};

inline Failure failure_of(int error, const char* step) { return Failure{error, error != 0 ? step : ""}; }

#endif  // HALVMT32_FAILURE_H_

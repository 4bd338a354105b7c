#include <string>

#include "command_line.h"
#include "run_flow.h"

int main(int argc, char** argv) {
  std::string argument;
  bool given = first_argument(argc, argv, &argument);
  // The statuses are DOS's, one byte: -1 is 255 on every host, which is what
  // a batch file's ERRORLEVEL test sees.
  return run_halvmt32(given ? argument.c_str() : nullptr) & 0xFF;
}

#include <string>

#include "command_line.h"
#include "run_flow.h"

int main(int argc, char** argv) {
  std::string argument;
  bool given = first_argument(argc, argv, &argument);
  return run_halvmt32(given ? argument.c_str() : nullptr);
}

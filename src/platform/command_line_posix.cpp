#include "command_line.h"

bool first_argument(int argc, char** argv, std::string* argument) {
  if (argc < 2) return false;
  *argument = argv[1];
  return true;
}

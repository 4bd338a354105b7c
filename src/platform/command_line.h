// The program's one argument, in the encoding the rest of the program uses.
#ifndef HALVMT32_COMMAND_LINE_H_
#define HALVMT32_COMMAND_LINE_H_

#include <string>

// The first argument after the program's name; false when there is none.
bool first_argument(int argc, char** argv, std::string* argument);

#endif  // HALVMT32_COMMAND_LINE_H_

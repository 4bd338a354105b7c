// The program's arguments, in the encoding the rest of the program uses.
#ifndef HALVMT32_COMMAND_LINE_H_
#define HALVMT32_COMMAND_LINE_H_

#include <string>
#include <vector>

// The arguments after the program's name, in UTF-8. On Windows the
// customary "/?" arrives as "--help".
std::vector<std::string> program_arguments(int argc, char** argv);

#endif  // HALVMT32_COMMAND_LINE_H_

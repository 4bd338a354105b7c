// The program's arguments, in the encoding the rest of the program uses.
#ifndef HALVMT32_COMMAND_LINE_H_
#define HALVMT32_COMMAND_LINE_H_

#include <string>
#include <vector>

// The arguments after the program's name, in UTF-8.
std::vector<std::string> program_arguments(int argc, char** argv);

// The host's own way of asking for help: "/?" and "/h" on Windows.
bool is_host_help(const std::string& argument);

// `path` as the host's shell takes it in a command to paste: quoted where
// it holds blanks or other characters the shell would take apart.
std::string shell_quoted(const std::string& path);

// The folder that holds the running program, or "" where it cannot be told.
std::string program_folder();

// The command line of the process that started this one, in UTF-8, or ""
// where it cannot be told (and on hosts where nothing needs it): on
// Windows, the command interpreter that runs a batch file a name was
// dropped on, whose line holds the name whole, & and ^ too.
std::string parent_command_line();

#endif  // HALVMT32_COMMAND_LINE_H_

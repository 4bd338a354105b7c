// Windows: the program keeps paths in UTF-8 and errors as errno values;
// the system wants UTF-16 and speaks in its own error codes.
#ifndef HALVMT32_WIDE_PATH_WIN32_H_
#define HALVMT32_WIDE_PATH_WIN32_H_

#include <string>

std::wstring wide_of(const std::string& utf8);
std::string utf8_of(const std::wstring& wide);

// The errno that tells the rest of the program what a Windows error means.
int errno_of(unsigned long error);

// A path the wide file functions accept at any length: long ones are made
// absolute and given the \\?\ prefix that lifts the 260-character limit.
std::wstring wide_path(const std::string& utf8);

#endif  // HALVMT32_WIDE_PATH_WIN32_H_

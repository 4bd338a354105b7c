// Windows: the program keeps paths in UTF-8; the system wants UTF-16.
#ifndef HALVMT32_WIDE_PATH_WIN32_H_
#define HALVMT32_WIDE_PATH_WIN32_H_

#include <string>

std::wstring wide_of(const std::string& utf8);
std::string utf8_of(const std::wstring& wide);

// A path the wide file functions accept at any length: long ones are made
// absolute and given the \\?\ prefix that lifts the 260-character limit.
std::wstring wide_path(const std::string& utf8);

#endif  // HALVMT32_WIDE_PATH_WIN32_H_

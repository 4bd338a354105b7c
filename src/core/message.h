// Our messages beside the 1993 transcript, in one form: "halvmt32" and the
// way (--check, --restore, --export-mid), then what happened to which file
// and what was or was not changed. They go to standard error, each on a
// line of its own, wrapped at 79 columns.
#ifndef HALVMT32_MESSAGE_H_
#define HALVMT32_MESSAGE_H_

#include <string>

enum class Way : unsigned char { CONVERSION, CHECK, RESTORE, EXPORT };

// "halvmt32", or "halvmt32 --check" and so on.
std::string way_name(Way way);

// printf-style: "halvmt32[ --way]: " and the text.
void say(Way way, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Further lines of a message, without the prefix (the ways on, commands).
void say_more(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Our own lines on standard output (the check's report, the export's
// listing, the log's words that version 1.0 did not have), printf-style,
// wrapped as the messages are.
void print_wrapped(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// The common failure: "FILE could not be STEP: REASON; OUTCOME." where
// `file` is a path as the user wrote it (quoted here) and `step` says
// what was being done ("read", "written", "replaced while renaming").
void say_failure(Way way, const std::string& file, const char* step, int error, const char* outcome);

// What to do about a file that `error` kept out, after its message; ""
// where there is nothing to add. On Windows a program that holds the file
// open keeps others out; elsewhere its permissions do.
std::string access_advice(int error);

// `text` broken at blanks so that no line runs past 79 columns, where it
// can be: a line that starts with two blanks (a command to type) stays
// whole, and so does a quoted name.
std::string wrapped(const std::string& text);

#endif  // HALVMT32_MESSAGE_H_

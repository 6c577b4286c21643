// The two output functions of the program. Both copy every message into
// log.txt in the current folder, which the first message of a run creates.
#ifndef DEBUG_H
#define DEBUG_H

#if defined(__GNUC__)
#define TT_PRINTF_FORMAT(a, b) __attribute__((format(printf, a, b)))
#else
#define TT_PRINTF_FORMAT(a, b)
#endif

// Errors, warnings and diagnostics: standard error and the log.
int DebugPrintf(const char *format, ...) TT_PRINTF_FORMAT(1, 2);
// Progress lines: standard output and the log.
int UserPrintf(const char *format, ...) TT_PRINTF_FORMAT(1, 2);

// A debug level that nothing reads; both return the level before the call.
int set_debug_level(int level);
int mod_debug_level(int delta);

#endif

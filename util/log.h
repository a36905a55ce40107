#ifndef TCMD_UTIL_LOG_H
#define TCMD_UTIL_LOG_H

// Prints one diagnostic line on standard error: the formatted text, cut
// after 510 characters, then ".\n". Message texts therefore carry no closing
// full stop of their own. Returns what fprintf returned.
int write_log(const char *format, ...) __attribute__((format(printf, 1, 2)));

#endif

#ifndef TCMD_CLIENT_OUTPUT_H
#define TCMD_CLIENT_OUTPUT_H

// Standard output is checked, as careful tools check it at exit: a write
// that fails (a full disk, a closed pipe) ends the run with status 1 and one
// diagnostic, never with a silent success.

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so
// that no socket opened later becomes standard output or standard error.
// Call it first. Returns false when /dev/null cannot be opened.
bool open_standard_descriptors();

// Whether a write to standard output has failed so far. The first time it
// finds one it says so: "can't write output: <the system's text>".
bool output_failed();

// Flushes standard output and returns status, or 1 when anything written
// to it was lost.
int finish_output(int status);

#endif

// SPDX-License-Identifier: BSD-2-Clause
#ifndef TCMD_CLIENT_PASSWORD_FILE_H
#define TCMD_CLIENT_PASSWORD_FILE_H

#include <sys/types.h>

#include <cstddef>

// The password read from a file named on the command line: opened and
// checked before connecting, so that a file anyone else could read or
// plant is refused with nothing sent, and read only once the greeting asks
// for a password.

// What is wrong with a password file, judged by its status alone.
enum class file_fault {
    none,
    not_regular,
    readable_by_others,
    writable_by_others,
    writable_by_group,
    not_owned,         // owned by neither the real user nor root
    readable_by_group, // only in root's run
};

// Judges a file of mode and owner for a run of the real user real_uid.
// Execute bits are not looked at: they give no one the text. When the real
// user is root, the file must be root's and its group may not read it
// either, so that a link planted where another user can write cannot hand
// root's run another user's secret or a system file.
file_fault judge_password_file(mode_t mode, uid_t owner, uid_t real_uid);

// The reason for fault, as the refusal line shows it: "not a regular file",
// "readable by others (mode 0644)", "owned by user 1000". Always
// terminated (size at least 1).
void file_fault_text(file_fault fault, mode_t mode, uid_t owner, char *buf, size_t size);

// An open password file: its name as given, and the descriptor, -1 when
// none is open.
struct secret_file {
    const char *path;
    int fd;
};

// How opening the file ended.
enum class password_file_status { opened, refused };

// Opens f->path for reading (a symbolic link followed, never waiting for a
// writer, never becoming the controlling terminal, not inherited) and
// judges the file it names by fstat on the descriptor. Returns opened with
// f->fd set, or refused after printing the one line that says why, with
// nothing left open.
password_file_status open_password_file(secret_file *f);

// Reads the file's first line into buf (size at least 1), as a line of
// standard input is read: LF or CR LF ends it, so does a NUL, and what does
// not fit is left unread. Then closes the file. Returns the length kept, or
// -1 after printing why the read failed.
long read_password_file(secret_file *f, char *buf, size_t size);

// Closes the file unread, if it is open.
void close_password_file(secret_file *f);

#endif

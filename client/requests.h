#ifndef TCMD_CLIENT_REQUESTS_H
#define TCMD_CLIENT_REQUESTS_H

#include <cstddef>

// Request bodies, built in a message buffer of message_size bytes; each
// returns the body length.

// Reread, stop and rescan: the header alone.
size_t build_plain(unsigned char *buf, char code);

#endif

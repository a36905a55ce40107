#ifndef TCMD_CLIENT_LISTING_H
#define TCMD_CLIENT_LISTING_H

#include <cstddef>

// The node information request for one node address, built in buf (a
// message buffer); returns its length.
size_t build_node_info(unsigned char *buf, const char *node);

#endif

#include "client/handlers.h"

// Placeholders until node information and the queue listing are built.
int handle_node_info(const settings &s) { return handle_plain(s); }
int handle_queue(const settings &s) { return handle_plain(s); }

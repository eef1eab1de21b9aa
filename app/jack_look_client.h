#pragma once

#include <jack/jack.h>

namespace frame {

// The one JACK client, kept open, through which this program looks at the default server: its
// ports, sample rate and period. It is opened at the first look, and again at the first look
// after its server went away; null when no server can be reached (status, when given, says
// why). A server that is stopped keeps the first open waiting: ask only a server that may be
// asked. Never close it.
jack_client_t* JackLookClient(jack_status_t* status = nullptr);

}  // namespace frame

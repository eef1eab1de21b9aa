#pragma once

#include <jack/jack.h>

#include <functional>
#include <string>

namespace frame {

// Opens a client of the running default JACK server (never starts one) under that name, or the
// numbered name the server gives a second client of it. A server that does not answer within two
// seconds (it is stopped) leaves the open to a thread of its own, which closes the client should it
// come late. Null with the reason, in words a player can read, when there is no client.
jack_client_t* OpenJackClient(const char* name, std::string& why);
// Closes a client and ends its threads, also one whose server went away; a server that does not
// answer within two seconds holds only the thread that closes. Once a server has not answered, its
// clients are left as they are (closing them would only wait) until a client opens again.
void CloseJackClient(jack_client_t* client);
// Runs a call that the server must answer (activating, deactivating) for at most two seconds;
// false when the server did not answer, the call then going on by itself on its own thread.
bool RunJackCall(std::function<void()> call);

}  // namespace frame

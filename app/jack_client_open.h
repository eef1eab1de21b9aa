#pragma once

#include <jack/jack.h>

#include <cstdint>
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

// Tells when a server that goes on running its cycles no longer runs one client's process
// callback (it no longer wakes it). Reads only what the server shares with its clients, so it never
// waits for the server; a server that is stopped advances no frames, so a pause never counts.
class JackStallWatch {
 public:
  // stallSeconds: how long, and at least eight periods, the callback may miss the cycles.
  explicit JackStallWatch(double stallSeconds) : mStallSeconds(stallSeconds) {}
  // From now on; cycles: the callbacks run so far.
  void Reset(jack_client_t* client, uint64_t cycles);
  bool Stalled(jack_client_t* client, uint64_t cycles);

 private:
  double mStallSeconds;
  uint64_t mSeenCycles = 0;
  jack_nframes_t mSeenAtFrame = 0;  // the server's frame time when mSeenCycles was last seen to change
};

}  // namespace frame

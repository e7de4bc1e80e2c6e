// Memory that holds a password or a key. Its owner wipes it when done with it; objects
// that live on past a stopped run (a front end's state, statics) are wiped by the error
// reporter when the run is finished (ErrorReporter::finishStoppedRun).
#pragma once

#include <cstddef>
#include <string>

namespace zuk {

// A password buffer's size: 127 characters and the terminator.
constexpr int kPasswordCapacity = 128;

// Overwrites memory the compiler may not drop as dead.
void secureWipe(void* data, size_t size);
// Wipes the string's characters, then empties it.
void wipeString(std::string& secret);

// A buffer that holds a secret until it is unregistered (owners register in their
// constructor and unregister in their destructor). The table holds kMaxSecrets buffers;
// beyond that, a buffer is only wiped by its owner.
constexpr int kMaxSecrets = 32;
void registerSecret(void* data, size_t size);
void unregisterSecret(const void* data);
// Wipes every registered buffer and forgets them all: the process is ending.
void wipeRegisteredSecrets();

}  // namespace zuk

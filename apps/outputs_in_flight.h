// Files that a run is still writing, removed when a signal ends it.
//
// A new file is written under a hidden name beside its output and renamed
// into place once complete. SIGINT, SIGTERM or SIGHUP arriving meanwhile
// would leave the hidden file behind; the programs' handler removes every
// name held here and then ends the process with the signal, as it would have
// ended without the handler.
//
// The handler may run on any thread at any moment, so the names sit in a
// fixed table of slots that it reads with atomic operations alone and
// removes with unlink(), both safe in a signal handler.
#pragma once

namespace bmp16 {

// Holds `path`, which must stay unchanged where it is until released, and
// returns its slot; -1 when every slot is taken (the file is then not
// removed on a signal). Call before the file is created.
int hold_output_name(const char* path);
// Lets the slot go, once the name is renamed or removed. When the handler
// has already taken the table, the process is ending: this waits for that.
void release_output_name(int slot);

// Installs the handler for SIGINT, SIGTERM and SIGHUP (a signal that is
// ignored stays ignored). For the programs' main(), once.
void remove_outputs_in_flight_on_signals();

}  // namespace bmp16

#pragma once

namespace morbelt {

// Ctrl-C, SIGTERM, a closed terminal or console window: the batch is asked to
// stop after the unit in progress, instead of being ended in the middle of one.
void catch_interrupts();

// Whether a stop was asked for since catch_interrupts.
bool interrupt_requested();

// Tells a console that is closing that the batch has finished its work (on
// Windows, such a console waits for this before it ends the process).
void interrupts_done();

} // namespace morbelt

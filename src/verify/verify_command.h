#pragma once

namespace morbelt {

// The whole run of morbelt-verify: reports on standard output and returns the
// exit status, 0 when every check passed (and the image matches NAME.CRF and
// NAME.CRT when NAME was given), 1 when any failed, 2 for wrong usage.
int run_verify(int argc, char** argv);

} // namespace morbelt

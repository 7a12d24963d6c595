#pragma once

// What every program of the project sets up before main; included by each
// program's main.cpp, and by nothing else.

#include <cfloat>

// Real arithmetic must round every intermediate result to double: SSE2
// arithmetic, the default on x86-64 and every other supported target, does;
// an x87 build carrying 64-bit intermediates is refused here.
static_assert(FLT_EVAL_METHOD == 0, "intermediate results must be evaluated in double precision");

#if defined(__MINGW32__)
// Arguments reach the program as typed: the C run-time does not expand '*'
// and '?' (morbelt-batch expands them itself).
extern "C" {
int _dowildcard = 0;
}
#endif

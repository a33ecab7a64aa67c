#pragma once

// The few compiler keywords the sources need, spelled once for g++ and
// clang++; nothing outside this header names a compiler's own keyword.

// A static whose initialiser must run at compile time, so that it exists
// before any dynamic initialiser of any file; a compiler that cannot prove
// that refuses to build rather than leave an order fault for run time.
#if defined(__clang__)
#define VY_CONSTINIT [[clang::require_constant_initialization]]
#elif defined(__GNUC__)
#define VY_CONSTINIT __constinit
#else
#define VY_CONSTINIT
#endif

// Asks for the memory at an address ahead of its use, where a walk over
// scattered records would otherwise wait for each in turn; a hint only.
#if defined(__GNUC__) || defined(__clang__)
#define VY_PREFETCH(address) __builtin_prefetch(address)
#else
#define VY_PREFETCH(address) ((void)(address))
#endif

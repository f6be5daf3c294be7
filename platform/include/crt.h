// The runtime pieces whose behaviour the program relies on and glibc does not have: the generator
// behind rand (state 1 at start, never seeded) and text-mode fopen ("t": CR LF reads as LF, Ctrl-Z
// ends the file). The program includes this instead of <cstdio>/<cstdlib>.
#pragma once
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace crt {
int Rand();
void Srand(unsigned seed);
std::FILE* Fopen(const char* name, const char* mode);
}  // namespace crt

#define rand() crt::Rand()
#define srand(s) crt::Srand(s)
#define fopen(n, m) crt::Fopen((n), (m))

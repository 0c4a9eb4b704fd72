// Sine and cosine from basic arithmetic only, so that a filter's angle gives the same offset on
// every platform (the C libraries' sin and cos differ in the last bits).
#pragma once

namespace flash::render {

// sin(x) and cos(x) for any finite x, accurate to about 1e-15; non-finite x gives 0 and 1.
void portableSinCos(double x, double* sine, double* cosine);

}  // namespace flash::render

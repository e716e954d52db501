#pragma once

// A simulated strain property of a channel object of the driver object, read from the object's
// store through its generated wrapper, on a session against a simulator. Apart from the benchmark
// that uses the test drivers, whose tables reuse the driver's interface names.

#include <benchmark/benchmark.h>

void SimulatedStrainGetter(benchmark::State& state);
// Ends the session the benchmark opened, if it did.
void CloseStrainSession();

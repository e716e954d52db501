#pragma once

// The one rule for a result that leaves through the caller's [in,out] parameter: the callee owns
// what the parameter held. The new value is made whole first; then what the parameter held is
// destroyed (a null one is nothing to destroy) and the parameter points to the new value. A failure
// on the way leaves the parameter, and what it held, as they were. StoreArrayOutput (ArrayOutput.h)
// is the form for one array; these are the forms for several arrays at once and for a text.

#include <initializer_list>
#include <string_view>
#include <vector>

#include "platform/OleAuto.h"

// One array of doubles among several that leave together.
struct DoublesOutput {
    const std::vector<double>& values;
    SAFEARRAY** out;
};

// Every array is made and filled before any parameter changes, so a failure with one leaves all of
// them as they were; only then are the held arrays destroyed, each once also when two parameters
// held the same one. The failures are StoreArrayOutput's.
void StoreArrayOutputs(std::initializer_list<DoublesOutput> outputs);

// A new BSTR of `value` by comconv::TextOut; the caller's text is freed once the new one is made.
void StoreTextOutput(BSTR* out, std::string_view value);

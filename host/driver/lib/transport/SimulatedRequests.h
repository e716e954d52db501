#pragma once

#include "transport/ZureTransfer.h"

// A simulated session's cards are made by the driver and answer nothing: no request of such a
// session may leave the process, whatever the model asks for and whichever transport the session
// object kept from an earlier Initialize. The model reports the empty transfer as an operation its
// modules do not support.
inline void RefuseWhenSimulating(bool simulate)
{
    if (simulate)
        throw zure::EmptyTransfer("simulated session");
}

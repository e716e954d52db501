/*
 * Tests two session conditions and throws the matching error with the caller's method name in its
 * text; it returns normally when neither applies.
 */
#include "dsa/dac/DacRefusals.h"

#include "dsa/session/ImpHalqInherent.h"
#include "transport/InternalException.h"

void RefuseWithoutDataReader(ImpHalqInherent& root, std::string_view method)
{
    // Tested first, so this error wins when both conditions hold.
    if (root.ddsDataReceiver)
        throw InternalException(E_IVI_METHOD_NOT_SUPPORTED,
                                root.errorStore.formatMessage(E_IVI_METHOD_NOT_SUPPORTED, method));
    if (!root.options.dataReaderEnabled)
        throw InternalException(E_HALQDSA_DATA_READER_DISABLED,
                                root.errorStore.formatMessage(E_HALQDSA_DATA_READER_DISABLED, method));
}

#include "ivic/Lookups.h"

#include "ivic/SessionBridge.h"
#include "ivic/StatusCodes.h"

namespace halq::ivic {

ViStatus QueryDriverInterface(ViSession session, REFIID iid, void** out)
{
    // Nearly every call finds its interface in one fetch; a failure takes the road that tells a
    // missing object from a missing interface and records which.
    if (TryGetDriverInterface(session, iid, out))
        return VI_SUCCESS;
    platform::com::ComPtr<IUnknown> object;
    const ViStatus fetched = GetDriverUnknown(session, object.put());
    if (fetched != VI_SUCCESS)
        return fetched;
    const HRESULT answered = object->QueryInterface(iid, out);
    if (FAILED(answered))
        *out = nullptr;
    return MapHResultToStatus(session, answered);
}

} // namespace halq::ivic

#include "ivic/Lookups.h"

#include "ivic/SessionBridge.h"
#include "ivic/StatusCodes.h"

namespace halq::ivic {

ViStatus QueryDriverInterface(ViSession session, REFIID iid, void** out)
{
    *out = nullptr;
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

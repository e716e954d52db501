#include "COM/framework/EntryContract.h"

HRESULT entrycontract::RefuseDetached(const MethodInfo& info)
{
    FixedCallContext context(&info);
    CHalqDsaErrorReporter reporter(&context);
    return reporter.NotInitialized();
}

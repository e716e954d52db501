#include "COM/framework/EntryContract.h"

HRESULT entrycontract::RefuseDetached(const MethodInfo& info)
{
    FixedCallContext context(&info);
    CHalqDsaErrorReporter reporter(&context);
    return reporter.NotInitialized();
}

HRESULT entrycontract::ReportDriverException(CHalqDsaErrorReporter* reporter,
                                             const Corvane::HalqException& error) noexcept
{
    if (reporter == nullptr)
        return error.code;
    try {
        return reporter->ReportCodeAndText(error.code, "HalqDsa: " + error.message);
    } catch (...) {
        // No memory for the text: the code alone still tells the caller what failed.
        return error.code;
    }
}

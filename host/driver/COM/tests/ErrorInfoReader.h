#pragma once

// Takes the calling thread's COM error information apart for a test's assertions.

#include <string>

#include "platform/OleAuto.h"
#include "platform/com/ErrorInfo.h"

struct ErrorInfoFields {
    bool present = false;
    std::string description;
    std::string source;
    std::string helpFile;
    DWORD helpContext = 0;
    GUID iid = GUID_NULL;
};

// Takes the thread's error information (a second call finds none).
inline ErrorInfoFields TakeErrorInfo()
{
    ErrorInfoFields fields;
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || info == nullptr)
        return fields;
    fields.present = true;
    auto text = [](BSTR value) {
        std::string result = platform::Utf8FromBstr(value);
        SysFreeString(value);
        return result;
    };
    BSTR value = nullptr;
    info->GetDescription(&value);
    fields.description = text(value);
    value = nullptr;
    info->GetSource(&value);
    fields.source = text(value);
    value = nullptr;
    info->GetHelpFile(&value);
    fields.helpFile = text(value);
    info->GetHelpContext(&fields.helpContext);
    info->GetGUID(&fields.iid);
    info->Release();
    return fields;
}

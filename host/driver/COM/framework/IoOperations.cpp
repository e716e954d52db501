/*
 * Holds a constant table of instrument I/O operations and runs a row of it against the node's
 * session. A caller finds a row by name or walks the whole table, then passes it to the runner
 * with an argument block. The runner gets the session first, then branches on the row's shape to
 * check, convert or split the arguments before one or more session calls. The argument block is
 * both input and output: results come back in it, and some shapes overwrite its fields on the way.
 */
#include "COM/framework/IoOperations.h"

#include "COM/framework/Node.h"

namespace {

using S = IoShape;
using C = IoCall;

// The last column takes effect only for the shapes whose branch passes row.call on: Forward,
// FlushedWrite, VariantWrite, ArrayVariant, the two ArrayByType shapes and WidthSelector. The
// command, formatted, CommandThenRead, ValueWrite, RealRead and StatusRead branches name their
// calls themselves, so editing that column in their rows changes nothing in what is run.
constexpr IoRow kRows[] = {
    {47, "IoCommandWrite", S::CommandWrite, C::Write},
    {48, "IoCommandTextWrite", S::CommandTextWrite, C::Write},
    {49, "IoCommandWriteTimed", S::CommandWrite, C::Write},
    {50, "IoCommandTextWriteTimed", S::CommandTextWrite, C::Write},
    {51, "IoCommandQuery", S::CommandQuery, C::Read},
    {65, "IoClearSession", S::Forward, C::Clear},
    {66, "IoReadStatus", S::StatusRead, C::Status},
    {67, "IoGetSetting", S::Forward, C::Setting},
    {68, "IoSetSetting", S::Forward, C::Setting},
    {69, "IoQueryInt16", S::CommandThenRead, C::Read},
    {70, "IoQueryTextRow", S::CommandThenRead, C::Read},
    {71, "IoQueryInt32", S::CommandThenRead, C::Read},
    {72, "IoQueryInt64", S::CommandThenRead, C::Read},
    {73, "IoQueryReal32", S::CommandThenRead, C::Read},
    {74, "IoQueryReal64", S::CommandThenRead, C::Read},
    {75, "IoQueryByte", S::CommandThenRead, C::Read},
    {77, "IoPrintf", S::FormattedWrite, C::Write},
    {78, "IoPrintfTimed", S::FormattedWrite, C::Write},
    {79, "IoWriteValue", S::ValueWrite, C::Write},
    {80, "IoWriteInt16", S::FlushedWrite, C::TypedWrite},
    {81, "IoWriteInt32", S::FlushedWrite, C::TypedWrite},
    {82, "IoWriteReal32", S::FlushedWrite, C::TypedWrite},
    {83, "IoWriteReal64", S::FlushedWrite, C::TypedWrite},
    {84, "IoWriteText", S::FlushedWrite, C::TypedWrite},
    {85, "IoQueryfInt16", S::FormattedQuery, C::Read},
    {86, "IoQueryfInt32", S::FormattedQuery, C::Read},
    {87, "IoQueryfInt64", S::FormattedQuery, C::Read},
    {88, "IoQueryfReal32", S::FormattedQuery, C::Read},
    {89, "IoQueryfReal64", S::FormattedQuery, C::Read},
    {90, "IoQueryfText", S::FormattedQuery, C::Read},
    {91, "IoWriteString", S::Forward, C::Write},
    {92, "IoReadString", S::Forward, C::Read},
    {93, "IoWriteNumber", S::Forward, C::TypedWrite},
    {94, "IoReadNumber", S::Forward, C::Read},
    {95, "IoWriteList", S::Forward, C::TypedWrite},
    {96, "IoReadList", S::Forward, C::Read},
    {97, "IoWriteBytes", S::Forward, C::TypedWrite},
    {98, "IoReadBytes", S::Forward, C::Read},
    {99, "IoWriteIeee", S::Forward, C::TypedWrite},
    {100, "IoReadIeee", S::Forward, C::Read},
    {101, "IoWriteVariant", S::VariantWrite, C::TypedWrite},
    {102, "IoWriteByte", S::Forward, C::TypedWrite},
    {103, "IoWriteLong", S::Forward, C::TypedWrite},
    {104, "IoWriteDouble", S::Forward, C::TypedWrite},
    {105, "IoWriteArrayVariant", S::ArrayVariant, C::ArrayWrite},
    {106, "IoWriteArrayInt16", S::Forward, C::ArrayWrite},
    {107, "IoWriteArrayInt32", S::Forward, C::ArrayWrite},
    {108, "IoWriteArrayReal32", S::Forward, C::ArrayWrite},
    {109, "IoWriteArrayReal64", S::Forward, C::ArrayWrite},
    {110, "IoWriteArrayText", S::Forward, C::ArrayWrite},
    {111, "IoWriteBlockVariant", S::ArrayVariant, C::ArrayWrite},
    {112, "IoWriteBlockInt16", S::Forward, C::ArrayWrite},
    {113, "IoWriteBlockInt32", S::Forward, C::ArrayWrite},
    {114, "IoWriteBlockReal32", S::Forward, C::ArrayWrite},
    {115, "IoWriteBlockReal64", S::Forward, C::ArrayWrite},
    {116, "IoReadInt16", S::Forward, C::Read},
    {117, "IoReadInt32", S::Forward, C::Read},
    {118, "IoReadRealVariant", S::RealRead, C::Read},
    {119, "IoReadByte", S::Forward, C::Read},
    {120, "IoReadLong", S::Forward, C::Read},
    {121, "IoReadDouble", S::Forward, C::Read},
    {122, "IoReadArrayByType", S::ArrayByType, C::ArrayRead},
    {123, "IoReadArrayVariantByType", S::ArrayByType, C::ArrayRead},
    {124, "IoReadArrayInt16", S::Forward, C::ArrayRead},
    {125, "IoReadArrayInt32", S::Forward, C::ArrayRead},
    {126, "IoReadArrayReal32", S::Forward, C::ArrayRead},
    {127, "IoReadArrayReal64", S::Forward, C::ArrayRead},
    {128, "IoReadBlockByType", S::ArrayByTypeNoText, C::ArrayRead},
    {129, "IoReadBlockVariantByType", S::ArrayByTypeNoText, C::ArrayRead},
    {130, "IoReadBlockInt16", S::Forward, C::ArrayRead},
    {131, "IoReadBlockInt32", S::Forward, C::ArrayRead},
    {132, "IoReadBlockReal64", S::Forward, C::ArrayRead},
    {133, "IoFlush", S::Forward, C::Flush},
    {134, "IoSessionSetting", S::Forward, C::Setting},
    {135, "IoSelectWidth", S::WidthSelector, C::Width},
};

// The session's element-type selector of an array read; -1 for a type the row does not take.
LONG ElementSelector(VARTYPE vt, bool texts)
{
    switch (vt) {
    case VT_UI1: return 0;
    case VT_I2: return 1;
    case VT_I4: return 2;
    case VT_R4: return 4;
    case VT_R8: return 5;
    // Only this type depends on the flag: VT_BSTR gives 6 for ArrayByType, but -1 for
    // ArrayByTypeNoText, which the runner turns into E_INVALIDARG.
    case VT_BSTR: return texts ? 6 : -1;
    default: return -1;
    }
}

} // namespace

// The span views static storage, so it and the row pointers taken from it stay valid for the whole
// run.
std::span<const IoRow> IoRows() { return kRows; }

// Linear search by exact, case-sensitive name; an unknown name gives null, which must be ruled out
// before the row is dereferenced for RunIoOperation.
const IoRow* FindIoRow(std::string_view name)
{
    for (const IoRow& row : kRows)
        if (name == row.name)
            return &row;
    return nullptr;
}

// The caller's args may be changed even when the operation fails, so fill them afresh before each
// run. For example, WidthSelector turns number 32 into 1, and a second run with the same block
// would reject that 1 with E_INVALIDARG.
HRESULT CNode::RunIoOperation(const IoRow& row, IoArguments& args)
{
    IIoSession* io = nullptr;
    // The session is required before any argument check, so a missing session is reported ahead of
    // a bad argument.
    if (const HRESULT result = RequireIo(&io); FAILED(result))
        return result;
    // Pieces of one operation, stopping at the first that fails.
    auto call = [&](IoCall c, IoArguments& a) { return io->Call(c, a); };
    // Works on a copy, so the caller's text survives both writes while timeout and flag carry
    // over. The second piece has empty text and is sent only if the first succeeded.
    auto writePieces = [&](std::string text) -> HRESULT {
        IoArguments piece = args;
        piece.text = std::move(text);
        HRESULT result = call(IoCall::Write, piece);
        if (SUCCEEDED(result)) {
            piece.text.clear();
            result = call(IoCall::Write, piece);
        }
        return result;
    };
    // Flushes with the operation's own timeout, but with empty text and the flag forced on,
    // whatever the caller set.
    auto flush = [&]() {
        IoArguments piece = args;
        piece.text.clear();
        piece.flag = true;
        return call(IoCall::Flush, piece);
    };
    // Only the first command format is used; a node without any contributes an empty string, so
    // CommandWrite then sends just args.text.
    const std::string format = commandFormats_.empty() ? std::string() : commandFormats_.front();
    HRESULT result = S_OK;
    switch (row.shape) {
    case IoShape::CommandWrite:
    case IoShape::CommandQuery:
        result = writePieces(format + args.text);
        if (SUCCEEDED(result))
            result = flush();
        // The query shares the write and flush above and reads only if both succeeded.
        if (SUCCEEDED(result) && row.shape == IoShape::CommandQuery) {
            // The text field changes role here: the command has been sent, so it now carries the
            // response format into the read.
            args.text = responseFormats_.empty() ? std::string() : responseFormats_.front();
            result = call(IoCall::Read, args);
        }
        return result;
    case IoShape::CommandTextWrite:
        // Sends the format alone: args.text is ignored and no flush follows.
        return writePieces(format);
    case IoShape::FormattedWrite:
    case IoShape::FormattedQuery:
        result = writePieces(args.text);
        if (SUCCEEDED(result))
            result = flush();
        if (SUCCEEDED(result) && row.shape == IoShape::FormattedQuery)
            result = call(IoCall::Read, args);
        return result;
    case IoShape::CommandThenRead: {
        // The write gets its own copy, so nothing it does to the fields can alter what the read
        // receives; args.text still holds the command when the read starts.
        IoArguments command = args;
        result = call(IoCall::Write, command);
        return SUCCEEDED(result) ? call(IoCall::Read, args) : result;
    }
    case IoShape::ValueWrite: {
        IoArguments piece = args;
        // The number is appended in decimal with no separator: text "GAIN " and number 5 give
        // "GAIN 5".
        piece.text = args.text + std::to_string(args.number);
        return call(IoCall::Write, piece);
    }
    case IoShape::FlushedWrite:
        args.flag = true;
        return call(row.call, args);
    case IoShape::VariantWrite: {
        // A null variant counts as VT_EMPTY, so it fails the type check below instead of being
        // dereferenced.
        const VARTYPE vt = args.variant != nullptr ? args.variant->vt : VARTYPE{VT_EMPTY};
        // Exact comparison also turns away by-reference values, such as VT_BYREF | VT_I4, and
        // VT_BSTR.
        if (vt != VT_UI1 && vt != VT_I2 && vt != VT_I4 && vt != VT_R4 && vt != VT_R8)
            return E_INVALIDARG;
        return call(row.call, args);
    }
    case IoShape::ArrayVariant: {
        const VARTYPE vt = args.variant != nullptr ? args.variant->vt : VARTYPE{VT_EMPTY};
        // Tests only the array bit, so VT_ARRAY | VT_R8 passes with or without VT_BYREF; the
        // element type is not checked here.
        if ((vt & VT_ARRAY) == 0)
            return E_INVALIDARG;
        return call(row.call, args);
    }
    case IoShape::RealRead: {
        if (args.variant == nullptr)
            return E_POINTER;
        // Releases the old content and leaves VT_EMPTY, so a stale VT_R8 cannot pass for a result
        // if the read stores nothing. The variant must already be initialized, since VariantClear
        // acts on its current type.
        VariantClear(args.variant);
        // The copy shares the variant pointer, so the value still lands in the caller's variant
        // while the other fields of args stay as they were.
        IoArguments read = args;
        result = call(IoCall::Read, read);
        if (SUCCEEDED(result) && args.variant->vt != VT_R8) {
            // A successful read of another type is released and reported as E_UNEXPECTED, leaving
            // the caller an empty variant.
            VariantClear(args.variant);
            result = E_UNEXPECTED;
        }
        return result;
    }
    case IoShape::ArrayByType:
    case IoShape::ArrayByTypeNoText: {
        const LONG selector = ElementSelector(args.vt, row.shape == IoShape::ArrayByType);
        if (selector < 0)
            return E_INVALIDARG;
        // Overwrites whatever number the caller passed; the selector comes from args.vt alone.
        args.number = selector;
        return call(row.call, args);
    }
    case IoShape::WidthSelector:
        if (args.number != 16 && args.number != 32 && args.number != 48)
            return E_INVALIDARG;
        // Maps 16 to 0, 32 to 1 and 48 to 2; the check above keeps other values out, which the
        // integer division would otherwise round onto a selector.
        args.number = (args.number - 16) / 16;
        return call(row.call, args);
    case IoShape::StatusRead:
        result = call(IoCall::Status, args);
        if (SUCCEEDED(result))
            args.number = static_cast<LONG>(static_cast<SHORT>(args.number));
        return result;
    case IoShape::Forward:
        return call(row.call, args);
    }
    // Every declared shape returns from its own case, so this is reached only by a shape value
    // outside the enumeration.
    return E_UNEXPECTED;
}

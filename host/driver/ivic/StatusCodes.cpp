/*
 * Translates COM driver results into IVI status codes and keeps a readable error text for each
 * failure. A result goes through a sorted table to a status, and its text comes from the thread's
 * COM error information or, failing that, from system, driver and status texts. Recording goes
 * through RecordError, which writes to the session library and also keeps a per-thread copy. That
 * copy lets a thread still read its error after the session has closed, so reads and clears of the
 * thread's own record first call TakeOverClosedSessionError.
 */
#include "ivic/StatusCodes.h"

#include <algorithm>
#include <array>
#include <string>

#include "COM/resources/MessageTable.h"
#include "ivic/StatusRows.h"
#include "platform/Text.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/HResult.h"
#include "platform/ivisession/IviSession.h"

namespace halq::ivic {
namespace {

// Goes before system texts and status texts. The driver's own messages already begin with it, so
// FailureText returns those without adding it.
constexpr char kDriverPrefix[] = "HalqDsa: ";
// Failures a function returns that are no row of the header's: 0x80000000, the code of a failure
// the table has no status for, and the session library's unlock by a thread without the lock.
constexpr StatusText kOtherTexts[] = {
    {kStatusUnmapped, "Unspecified error."},
    {kIviSessionNotLocked, "The session is not locked by this thread."},
};

// Whether a text still holds a message insert ("%1" and up) that nobody filled in.
template <class Char>
constexpr bool HasInsert(std::basic_string_view<Char> text)
{
    // Writing the bound as i + 1 < size keeps the look-ahead inside the text and also holds for an
    // empty one, where size - 1 would wrap around. A percent sign at the very end, as in "100%",
    // is therefore no insert, and neither is "%0".
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '%' && text[i + 1] >= '1' && text[i + 1] <= '9')
            return true;
    return false;
}

// The driver's own message of a code, as the COM driver words it ("HalqDsa: " and the text), when
// it has one that needs no insert; else empty. It tells a code apart from the others that share its
// status: 0x80043001 (the alarm time) and 0x80042001 (a channel) both give 0xBFFA2001.
std::string DriverMessageText(HRESULT result)
{
    // A row with the right code but an open insert is passed over and the search goes on, so a
    // caller never sees a raw "%1".
    for (const MessageRow& row : MessageRows())
        if (row.code == result && !HasInsert(std::u16string_view(row.text)))
            return std::string(platform::TrimAsciiSpace(platform::Utf8FromUtf16(row.text)));
    // Empty tells FailureText to fall back to the text of the status.
    return {};
}

// The description of the thread's COM error information, which it takes off the thread (empty
// when it cannot be read); false when the thread has none.
bool TakeComErrorText(std::string& text)
{
    // GetErrorInfo hands over a reference and clears the thread's error object, so the reference
    // must be released on each path below, and a second call finds nothing until a new error is
    // set.
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || info == nullptr)
        return false;
    // The description is a BSTR this function owns once GetDescription fills it. It stays null
    // when the call fails, and SysFreeString accepts null.
    BSTR description = nullptr;
    // The conversion builds a std::string and may throw. The handler frees the BSTR and the
    // reference before passing the exception on, since neither has an owner that would do it.
    try {
        // When the description cannot be read, text keeps what the caller put in it, which is an
        // empty string for both callers here, and the function still returns true.
        if (info->GetDescription(&description) == S_OK)
            text = platform::Utf8FromBstr(description);
    } catch (...) {
        SysFreeString(description);
        info->Release();
        throw;
    }
    SysFreeString(description);
    info->Release();
    // True means that error information was present, not that the text has content.
    // MapHResultToStatus tests the text separately for that reason.
    return true;
}

// clang-format off
inline constexpr StatusMapping kHResultStatuses[] = {
    {static_cast<HRESULT>(0x80041001U), static_cast<ViStatus>(0xBFFA1001U)},
    {static_cast<HRESULT>(0x80042001U), static_cast<ViStatus>(0xBFFA2001U)},
    {static_cast<HRESULT>(0x80042002U), static_cast<ViStatus>(0xBFFA2002U)},
    {static_cast<HRESULT>(0x80042003U), static_cast<ViStatus>(0xBFFA2003U)},
    {static_cast<HRESULT>(0x80042004U), static_cast<ViStatus>(0xBFFA2004U)},
    {static_cast<HRESULT>(0x80043001U), static_cast<ViStatus>(0xBFFA2001U)},
    {static_cast<HRESULT>(0x80043002U), static_cast<ViStatus>(0xBFFA2002U)},
    {static_cast<HRESULT>(0x80043003U), static_cast<ViStatus>(0xBFFA2003U)},
    {static_cast<HRESULT>(0x80043004U), static_cast<ViStatus>(0xBFFA2004U)},
    {static_cast<HRESULT>(0x80043005U), static_cast<ViStatus>(0xBFFA2005U)},
    {static_cast<HRESULT>(0x80043006U), static_cast<ViStatus>(0xBFFA2006U)},
    {static_cast<HRESULT>(0x80043007U), static_cast<ViStatus>(0xBFFA2007U)},
    {static_cast<HRESULT>(0x80043008U), static_cast<ViStatus>(0xBFFA2008U)},
    {static_cast<HRESULT>(0x80043009U), static_cast<ViStatus>(0xBFFA2009U)},
    {static_cast<HRESULT>(0x80043010U), static_cast<ViStatus>(0xBFFA2010U)},
    {static_cast<HRESULT>(0x80044000U), static_cast<ViStatus>(0xBFFA51A0U)},
    {static_cast<HRESULT>(0x80044001U), static_cast<ViStatus>(0xBFFA51A7U)},
    {static_cast<HRESULT>(0x80044002U), static_cast<ViStatus>(0xBFFA51AEU)},
    {static_cast<HRESULT>(0x80044003U), static_cast<ViStatus>(0xBFFA51B5U)},
    {static_cast<HRESULT>(0x80044004U), static_cast<ViStatus>(0xBFFA51B6U)},
    {static_cast<HRESULT>(0x80044005U), static_cast<ViStatus>(0xBFFA519CU)},
    {static_cast<HRESULT>(0x80044006U), static_cast<ViStatus>(0xBFFA51A5U)},
    {static_cast<HRESULT>(0x80044007U), static_cast<ViStatus>(0xBFFA519FU)},
    {static_cast<HRESULT>(0x80044008U), static_cast<ViStatus>(0xBFFA519EU)},
    {static_cast<HRESULT>(0x80044009U), static_cast<ViStatus>(0xBFFA51ABU)},
    {static_cast<HRESULT>(0x8004400AU), static_cast<ViStatus>(0xBFFA51ACU)},
    {static_cast<HRESULT>(0x8004400BU), static_cast<ViStatus>(0xBFFA51B4U)},
    {static_cast<HRESULT>(0x8004400CU), static_cast<ViStatus>(0xBFFA51B1U)},
    {static_cast<HRESULT>(0x8004400DU), static_cast<ViStatus>(0xBFFA519DU)},
    {static_cast<HRESULT>(0x8004400EU), static_cast<ViStatus>(0xBFFA51A2U)},
    {static_cast<HRESULT>(0x8004400FU), static_cast<ViStatus>(0xBFFA51B0U)},
    {static_cast<HRESULT>(0x80044010U), static_cast<ViStatus>(0xBFFA5192U)},
    {static_cast<HRESULT>(0x80044011U), static_cast<ViStatus>(0xBFFA5193U)},
    {static_cast<HRESULT>(0x80044012U), static_cast<ViStatus>(0xBFFA51B2U)},
    {static_cast<HRESULT>(0x80044013U), static_cast<ViStatus>(0xBFFA4013U)},
    {static_cast<HRESULT>(0x80044014U), static_cast<ViStatus>(0xBFFA51A8U)},
    {static_cast<HRESULT>(0x80044015U), static_cast<ViStatus>(0xBFFA51A1U)},
    {static_cast<HRESULT>(0x80044016U), static_cast<ViStatus>(0xBFFA51ADU)},
    {static_cast<HRESULT>(0x80044017U), static_cast<ViStatus>(0xBFFA519BU)},
    {static_cast<HRESULT>(0x80044018U), static_cast<ViStatus>(0xBFFA519AU)},
    {static_cast<HRESULT>(0x80044019U), static_cast<ViStatus>(0xBFFA51B3U)},
    {static_cast<HRESULT>(0x8004401AU), static_cast<ViStatus>(0xBFFA51BCU)},
    {static_cast<HRESULT>(0x8004401BU), static_cast<ViStatus>(0xBFFA401BU)},
    {static_cast<HRESULT>(0x8004401CU), static_cast<ViStatus>(0xBFFA401CU)},
    {static_cast<HRESULT>(0x80044050U), static_cast<ViStatus>(0xBFFA51BAU)},
    {static_cast<HRESULT>(0x80044051U), static_cast<ViStatus>(0xBFFA51BBU)},
    {static_cast<HRESULT>(0x80044052U), static_cast<ViStatus>(0xBFFA51B8U)},
    {static_cast<HRESULT>(0x80044053U), static_cast<ViStatus>(0xBFFA51B7U)},
    {static_cast<HRESULT>(0x80044054U), static_cast<ViStatus>(0xBFFA51B9U)},
    {static_cast<HRESULT>(0x800440FDU), static_cast<ViStatus>(0xBFFA40FDU)},
    {static_cast<HRESULT>(0x800440FEU), static_cast<ViStatus>(0xBFFA40FEU)},
    {static_cast<HRESULT>(0x80044101U), static_cast<ViStatus>(0xBFFA4101U)},
    {static_cast<HRESULT>(0x80044102U), static_cast<ViStatus>(0xBFFA4102U)},
    {static_cast<HRESULT>(0x80044103U), static_cast<ViStatus>(0xBFFA4103U)},
    {static_cast<HRESULT>(0x80044104U), static_cast<ViStatus>(0xBFFA4104U)},
    {static_cast<HRESULT>(0x80044105U), static_cast<ViStatus>(0xBFFA4105U)},
    {static_cast<HRESULT>(0x80044106U), static_cast<ViStatus>(0xBFFA4106U)},
    {static_cast<HRESULT>(0x80044107U), static_cast<ViStatus>(0xBFFA5196U)},
    {static_cast<HRESULT>(0x80044108U), static_cast<ViStatus>(0xBFFA5197U)},
    {static_cast<HRESULT>(0x80044109U), static_cast<ViStatus>(0xBFFA5195U)},
    {static_cast<HRESULT>(0x80044201U), static_cast<ViStatus>(0xBFFA4201U)},
    {static_cast<HRESULT>(0x80044202U), static_cast<ViStatus>(0xBFFA4202U)},
    {static_cast<HRESULT>(0x80044203U), static_cast<ViStatus>(0xBFFA4203U)},
    {static_cast<HRESULT>(0x80044204U), static_cast<ViStatus>(0xBFFA4204U)},
    {static_cast<HRESULT>(0x80044205U), static_cast<ViStatus>(0xBFFA4205U)},
    {static_cast<HRESULT>(0x80044206U), static_cast<ViStatus>(0xBFFA4206U)},
    {static_cast<HRESULT>(0x80044207U), static_cast<ViStatus>(0xBFFA4207U)},
    {static_cast<HRESULT>(0x80044301U), static_cast<ViStatus>(0xBFFA4301U)},
    {static_cast<HRESULT>(0x80044302U), static_cast<ViStatus>(0xBFFA4302U)},
    {static_cast<HRESULT>(0x80044303U), static_cast<ViStatus>(0xBFFA4303U)},
    {static_cast<HRESULT>(0x80044304U), static_cast<ViStatus>(0xBFFA4304U)},
    {static_cast<HRESULT>(0x80044401U), static_cast<ViStatus>(0xBFFA4401U)},
    {static_cast<HRESULT>(0x80044402U), static_cast<ViStatus>(0xBFFA4402U)},
    {static_cast<HRESULT>(0x80044403U), static_cast<ViStatus>(0xBFFA4403U)},
    {static_cast<HRESULT>(0x80044404U), static_cast<ViStatus>(0xBFFA4404U)},
    {static_cast<HRESULT>(0x80044405U), static_cast<ViStatus>(0xBFFA4405U)},
    {static_cast<HRESULT>(0x80044406U), static_cast<ViStatus>(0xBFFA4406U)},
    {static_cast<HRESULT>(0x80044407U), static_cast<ViStatus>(0xBFFA4407U)},
    {static_cast<HRESULT>(0x80044408U), static_cast<ViStatus>(0xBFFA4408U)},
    {static_cast<HRESULT>(0x80044409U), static_cast<ViStatus>(0xBFFA4409U)},
    {static_cast<HRESULT>(0x8004440AU), static_cast<ViStatus>(0xBFFA440AU)},
    {static_cast<HRESULT>(0x8004440CU), static_cast<ViStatus>(0xBFFA440CU)},
    {static_cast<HRESULT>(0x8004440DU), static_cast<ViStatus>(0xBFFA440DU)},
    {static_cast<HRESULT>(0x8004440EU), static_cast<ViStatus>(0xBFFA440EU)},
    {static_cast<HRESULT>(0x80044410U), static_cast<ViStatus>(0xBFFA4410U)},
    {static_cast<HRESULT>(0x80044411U), static_cast<ViStatus>(0xBFFA4411U)},
    {static_cast<HRESULT>(0x80044412U), static_cast<ViStatus>(0xBFFA4412U)},
    {static_cast<HRESULT>(0x80044413U), static_cast<ViStatus>(0xBFFA4413U)},
    {static_cast<HRESULT>(0x80044414U), static_cast<ViStatus>(0xBFFA4414U)},
    {static_cast<HRESULT>(0x80044415U), static_cast<ViStatus>(0xBFFA4415U)},
    {static_cast<HRESULT>(0x80044416U), static_cast<ViStatus>(0xBFFA4416U)},
    {static_cast<HRESULT>(0x80044417U), static_cast<ViStatus>(0xBFFA4417U)},
    {static_cast<HRESULT>(0x80044418U), static_cast<ViStatus>(0xBFFA4418U)},
    {static_cast<HRESULT>(0x80044419U), static_cast<ViStatus>(0xBFFA4419U)},
    {static_cast<HRESULT>(0x8004441AU), static_cast<ViStatus>(0xBFFA441AU)},
    {static_cast<HRESULT>(0x8004441BU), static_cast<ViStatus>(0xBFFA441BU)},
    {static_cast<HRESULT>(0x8004441CU), static_cast<ViStatus>(0xBFFA441CU)},
    {static_cast<HRESULT>(0x8004441DU), static_cast<ViStatus>(0xBFFA441DU)},
    {static_cast<HRESULT>(0x8004441EU), static_cast<ViStatus>(0xBFFA441EU)},
    {static_cast<HRESULT>(0x80044420U), static_cast<ViStatus>(0xBFFA4420U)},
    {static_cast<HRESULT>(0x80044421U), static_cast<ViStatus>(0xBFFA4421U)},
    {static_cast<HRESULT>(0x80044422U), static_cast<ViStatus>(0xBFFA4422U)},
    {static_cast<HRESULT>(0x80044423U), static_cast<ViStatus>(0xBFFA4423U)},
    {static_cast<HRESULT>(0x80044424U), static_cast<ViStatus>(0xBFFA4424U)},
    {static_cast<HRESULT>(0x80044425U), static_cast<ViStatus>(0xBFFA4425U)},
    {static_cast<HRESULT>(0x80044426U), static_cast<ViStatus>(0xBFFA4426U)},
    {static_cast<HRESULT>(0x80044451U), static_cast<ViStatus>(0xBFFA4451U)},
    {static_cast<HRESULT>(0x80044452U), static_cast<ViStatus>(0xBFFA4452U)},
    {static_cast<HRESULT>(0x80047000U), static_cast<ViStatus>(0xBFFA0000U)},
    {static_cast<HRESULT>(0x80047001U), static_cast<ViStatus>(0xBFFA0001U)},
    {static_cast<HRESULT>(0x80047002U), static_cast<ViStatus>(0xBFFA0002U)},
    {static_cast<HRESULT>(0x80047003U), static_cast<ViStatus>(0xBFFA0003U)},
    {static_cast<HRESULT>(0x80047004U), static_cast<ViStatus>(0xBFFA0004U)},
    {static_cast<HRESULT>(0x8004700BU), static_cast<ViStatus>(0xBFFA000BU)},
    {static_cast<HRESULT>(0x80047010U), static_cast<ViStatus>(0xBFFA0010U)},
    {static_cast<HRESULT>(0x80047011U), static_cast<ViStatus>(0xBFFA0011U)},
    {static_cast<HRESULT>(0x80047012U), static_cast<ViStatus>(0xBFFA0012U)},
    {static_cast<HRESULT>(0x80047013U), static_cast<ViStatus>(0xBFFA0013U)},
    {static_cast<HRESULT>(0x8004701DU), static_cast<ViStatus>(0xBFFA001DU)},
    {static_cast<HRESULT>(0x80047020U), static_cast<ViStatus>(0xBFFA0020U)},
    {static_cast<HRESULT>(0x80047023U), static_cast<ViStatus>(0xBFFA0023U)},
    {static_cast<HRESULT>(0x80047044U), static_cast<ViStatus>(0xBFFA0044U)},
    {static_cast<HRESULT>(0x80047049U), static_cast<ViStatus>(0xBFFA0049U)},
    {static_cast<HRESULT>(0x8004704AU), static_cast<ViStatus>(0xBFFA004AU)},
    {static_cast<HRESULT>(0x8004704BU), static_cast<ViStatus>(0xBFFA004BU)},
    {static_cast<HRESULT>(0x8004704CU), static_cast<ViStatus>(0xBFFA004CU)},
    {static_cast<HRESULT>(0x80047056U), static_cast<ViStatus>(0xBFFA0056U)},
    {static_cast<HRESULT>(0x80047057U), static_cast<ViStatus>(0xBFFA0057U)},
    {static_cast<HRESULT>(0x80047058U), static_cast<ViStatus>(0xBFFA0058U)},
    {static_cast<HRESULT>(0x80047059U), static_cast<ViStatus>(0xBFFA0059U)},
    {static_cast<HRESULT>(0x8004705BU), static_cast<ViStatus>(0xBFFA005BU)},
    {static_cast<HRESULT>(0x8004705CU), static_cast<ViStatus>(0xBFFA005CU)},
    {static_cast<HRESULT>(0x8004705DU), static_cast<ViStatus>(0xBFFA005DU)},
    {static_cast<HRESULT>(0x8004705EU), static_cast<ViStatus>(0xBFFA005EU)},
    {static_cast<HRESULT>(0x8004705FU), static_cast<ViStatus>(0xBFFA005FU)},
    {static_cast<HRESULT>(0x80047060U), static_cast<ViStatus>(0xBFFA0060U)},
    {static_cast<HRESULT>(0x80047061U), static_cast<ViStatus>(0xBFFA0061U)},
    {static_cast<HRESULT>(0x80047062U), static_cast<ViStatus>(0xBFFA0062U)},
    {static_cast<HRESULT>(0x80047063U), static_cast<ViStatus>(0xBFFA0063U)},
    {static_cast<HRESULT>(0x80047064U), static_cast<ViStatus>(0xBFFA0064U)},
    {static_cast<HRESULT>(0x80047065U), static_cast<ViStatus>(0xBFFA0065U)},
    {static_cast<HRESULT>(0x80047066U), static_cast<ViStatus>(0xBFFA0066U)},
    {static_cast<HRESULT>(0x80047067U), static_cast<ViStatus>(0xBFFA0067U)},
    {static_cast<HRESULT>(0x00000000U), static_cast<ViStatus>(0x00000000U)},
    {static_cast<HRESULT>(0x00044000U), static_cast<ViStatus>(0x3FFA4000U)},
    {static_cast<HRESULT>(0x00044001U), static_cast<ViStatus>(0x3FFA4001U)},
    {static_cast<HRESULT>(0x00044002U), static_cast<ViStatus>(0x3FFA4002U)},
    {static_cast<HRESULT>(0x00044003U), static_cast<ViStatus>(0x3FFA4003U)},
    {static_cast<HRESULT>(0x00047065U), static_cast<ViStatus>(0x3FFA0065U)},
    {static_cast<HRESULT>(0x00047066U), static_cast<ViStatus>(0x3FFA0066U)},
    {static_cast<HRESULT>(0x00047067U), static_cast<ViStatus>(0x3FFA0067U)},
    {static_cast<HRESULT>(0x00047068U), static_cast<ViStatus>(0x3FFA0068U)},
    {static_cast<HRESULT>(0x00047069U), static_cast<ViStatus>(0x3FFA0069U)},
};

// clang-format on

#define HALQ_IVIC_STATUS_ROW(status, kind, name, text) StatusText{static_cast<ViStatus>(status##U), text},
// The macro drops kind and name and keeps status and text. Pasting U onto the status makes an
// unsigned literal, so 0xBFFA2001 becomes 0xBFFA2001U and the cast turns it into a negative
// ViStatus.
constexpr StatusText kStatusRows[] = {HALQ_IVIC_STATUSES(HALQ_IVIC_STATUS_ROW)};
#undef HALQ_IVIC_STATUS_ROW

// Used both to count and to copy the rows below, so that the array size and the number of rows
// copied cannot differ.
constexpr bool HasText(const StatusText& row) { return !row.text.empty(); }

// The rows that carry a text; the others are names only, and their lookup gives the empty text.
constexpr auto kStatusTexts = [] {
    // The size is counted at compile time, as std::array needs a constant. The copy then fills
    // each element, with no blank row at the end that would break the sort order.
    std::array<StatusText, std::ranges::count_if(kStatusRows, HasText)> texts{};
    std::ranges::copy_if(kStatusRows, texts.begin(), HasText);
    return texts;
}();

// A row added to or removed from the table stops the build until this number is changed too, so no
// row gets lost unnoticed.
static_assert(std::size(kHResultStatuses) == 153);
// Counts only the rows with a text, so a status that is a name only can be added without changing
// this number.
static_assert(std::size(kStatusTexts) == 154);
// MapHResultToStatus searches by halves and needs this order. HRESULT is signed, so the failures
// from 0x80041001 up are negative and come first, then 0, then the success codes from 0x00044000.
static_assert(std::ranges::is_sorted(kHResultStatuses, {}, &StatusMapping::hresult));
// In a sorted table equal codes stand next to each other, so checking neighbours finds any
// duplicate. Only the HRESULT must be unique: 0x80042001 and 0x80043001 share a status.
static_assert(std::ranges::adjacent_find(kHResultStatuses, {}, &StatusMapping::hresult) == std::end(kHResultStatuses));
// LookupStatusMessage needs this order. It too is signed: 0xBFFA0000 and its neighbours are
// negative and sort before 0x3FFA0000.
static_assert(std::ranges::is_sorted(kStatusTexts, {}, &StatusText::status));
// Without this, a status listed twice would silently give the text of whichever row came first.
static_assert(std::ranges::adjacent_find(kStatusTexts, {}, &StatusText::status) == std::end(kStatusTexts));
// Every status an HRESULT maps to has a row, so the header names it.
static_assert(std::ranges::all_of(kHResultStatuses, [](const StatusMapping& mapping) {
    // Searches the full rows rather than kStatusTexts, so a mapped status without a text passes.
    // The search is linear because nothing checks the order of the full rows.
    return std::ranges::find(kStatusRows, mapping.status, &StatusText::status) != std::end(kStatusRows);
}));

// The last error this thread recorded in a session that was open then. A session's record goes
// with the session when it closes, also while a call of another thread that failed because of the
// close is still on its way out, or has just returned without its caller having read its error
// yet: once the session is gone, the error becomes the thread's (TakeOverClosedSessionError). A
// session 0 record of the thread is newer than the kept one and replaces it.
struct KeptError {
    // VI_NULL marks that nothing is kept. RecordError stores a real session together with its code
    // and text, or resets the whole record.
    ViSession session = VI_NULL;
    ViStatus code = VI_SUCCESS;
    // An owned copy, because the session's own record is gone by the time this one is needed.
    std::string text;
};
// Per thread, so it needs no lock. A close on another thread cannot reach it, which is why the
// owner checks for itself whether the session is still open.
thread_local KeptError tKept;

// Asks for the text size only, which changes no record, and any answer from 0 up means the handle
// is known. The answer holds for that moment: another thread may close the session right after.
bool SessionOpen(ViSession session) { return IviSession_GetError(session, 0, nullptr, nullptr) >= 0; }

void TakeOverClosedSessionError()
{
    // While the session is open its own record is the one to read, so the kept copy stays where it
    // is. Should the session close just after the check, the next call takes the error over.
    if (tKept.session == VI_NULL || SessionOpen(tKept.session))
        return;
    // Replaces the thread's record, which is older: recording under session 0 would have emptied
    // the kept copy.
    IviSession_SetError(VI_NULL, tKept.code, tKept.text.c_str());
    // Reset only after the call above, which still reads the kept text. Without the reset, an
    // error the caller had already cleared would come back at the next read.
    tKept = KeptError();
}

} // namespace

// Both spans view constant arrays with static storage, so they stay valid and callers own nothing.
// The first is sorted by HRESULT, the second by status.
std::span<const StatusMapping> HResultStatuses() { return kHResultStatuses; }
std::span<const StatusText> StatusTexts() { return kStatusTexts; }

// Maps the result, takes the thread's COM error information and records the error. Plain S_OK
// returns before any of this, leaving both the COM error information and the recorded error
// untouched.
ViStatus MapHResultToStatus(ViSession session, HRESULT result)
{
    if (result == S_OK)
        return VI_SUCCESS;
    // lower_bound gives the first row not below the result, which need not be a match. 0x8004440B
    // has no row and lands on 0x8004440C, so the equality test below turns it into
    // kStatusUnmapped.
    const auto found = std::ranges::lower_bound(kHResultStatuses, result, {}, &StatusMapping::hresult);
    const ViStatus status =
        found != std::end(kHResultStatuses) && found->hresult == result ? found->status : kStatusUnmapped;
    std::string text;
    // Taken whatever the status is, so that this call's error information does not stay on the
    // thread and get attached to a later result.
    const bool described = TakeComErrorText(text);
    // A failure whose description is missing or empty still gets a text, made from the codes.
    if (status < 0 && text.empty())
        return SetSessionError(session, status, FailureText(result, status));
    // A described status is recorded even when it is a warning. A warning without error
    // information is only returned, and the earlier record stays.
    return described ? SetSessionError(session, status, text) : status;
}

// Tries the sources in order: the system's text for the HRESULT, the driver's own message, then
// the text of the status, which may be shared by several HRESULTs.
std::string FailureText(HRESULT result, ViStatus status)
{
    if (const std::string system = platform::SystemErrorText(result); !system.empty())
        return kDriverPrefix + system;
    if (std::string own = DriverMessageText(result); !own.empty())
        return own;
    // For a result with no text of its own and no mapping this gives "HalqDsa: Unspecified error."
    // A status without a text leaves the prefix alone.
    return kDriverPrefix + std::string(LookupStatusMessage(status));
}

// For callers that already have their status: nothing is mapped and no text is made up. Without
// COM error information the record stays as it was.
ViStatus ReportComError(ViSession session, ViStatus status)
{
    std::string text;
    return TakeComErrorText(text) ? SetSessionError(session, status, text) : status;
}

ViStatus RecordError(ViSession session, ViStatus status, std::string_view text)
{
    // The view need not end in a null character, but the session library takes a C string. The
    // copy then moves into the kept record.
    std::string copy(text);
    const ViStatus recorded = IviSession_SetError(session, status, copy.c_str());
    // On failure the library's status goes back instead of the caller's and the kept error is left
    // alone. SetSessionError relies on this to notice an unknown session.
    if (recorded != VI_SUCCESS)
        return recorded;
    tKept = session == VI_NULL ? KeptError() : KeptError{session, status, std::move(copy)};
    return status;
}

// Falls back to the thread's record when the session is not known, for instance because another
// thread has just closed it. It returns the given status whatever happens to the recording, so
// callers can return its result directly.
ViStatus SetSessionError(ViSession session, ViStatus status, std::string_view text)
{
    if (RecordError(session, status, text) == kIviSessionInvalidHandle)
        RecordError(VI_NULL, status, text);
    return status;
}

ViStatus GetRecordedError(ViSession session, ViInt32 bufferSize, ViStatus* code, ViChar description[])
{
    if (session != VI_NULL) {
        const ViStatus read = IviSession_GetError(session, bufferSize, code, description);
        // Only an unknown session leads on to the thread's record. Other answers, such as a size
        // or a library error, go back as they are. A size query or a partial read keeps the copy,
        // so the error survives if the session closes before the full read.
        if (read != kIviSessionInvalidHandle) {
            // Read whole, the session's error is no longer one to take over.
            if (read == VI_SUCCESS && bufferSize != 0 && description != nullptr && tKept.session == session)
                tKept = KeptError();
            return read;
        }
    }
    // Must come before the read, or the thread would get its older record instead of the error
    // from the closed session.
    TakeOverClosedSessionError();
    return IviSession_GetError(VI_NULL, bufferSize, code, description);
}

ViStatus ClearRecordedError(ViSession session)
{
    if (session != VI_NULL) {
        // The kept copy goes only if the session's record was really cleared. Unlike
        // GetRecordedError, an unknown session is reported to the caller and the thread's record
        // is not touched.
        const ViStatus cleared = IviSession_ClearError(session);
        if (cleared == VI_SUCCESS && tKept.session == session)
            tKept = KeptError();
        return cleared;
    }
    // Moves a closed session's error into the thread's record first, so the clear below removes it
    // too. Otherwise it would turn up at the next read.
    TakeOverClosedSessionError();
    return IviSession_ClearError(VI_NULL);
}

// Drops only this thread's copy and leaves the session library's record alone. CloseOpenSession
// calls it before the driver's Close, so an old error does not outlive the session while a failure
// of Close itself, recorded afterwards, does.
void ForgetSessionError(ViSession session)
{
    if (tKept.session == session)
        tKept = KeptError();
}

// Returns a view of constant text that stays valid, or an empty view for an unknown status or one
// without a text. The few extra statuses are compared one by one, as they are not part of the
// sorted table.
std::string_view LookupStatusMessage(ViStatus status)
{
    for (const StatusText& other : kOtherTexts)
        if (other.status == status)
            return other.text;
    const auto found = std::ranges::lower_bound(kStatusTexts, status, {}, &StatusText::status);
    return found != std::end(kStatusTexts) && found->status == status ? found->text : std::string_view();
}

ViStatus SetDriverError(ViSession session, ViStatus status)
{
    const std::string_view text = LookupStatusMessage(status);
    // With no text to offer, the existing record is left as it is rather than overwritten with a
    // bare prefix.
    if (text.empty())
        return status;
    return SetSessionError(session, status, kDriverPrefix + std::string(text));
}

// Makes sure a failing status has a matching text on record before it reaches the caller. Zero and
// positive statuses pass through untouched.
ViStatus EnsureFailureText(ViSession session, ViStatus status)
{
    if (status >= 0)
        return status;
    ViStatus recorded = VI_SUCCESS;
    // Size 0 asks for the size the text needs (1: empty) and leaves the record as it is.
    ViStatus needed = IviSession_GetError(session, 0, &recorded, nullptr);
    if (needed < 0) { // no such session (never, or no longer): the thread's record
        // Also redirects SetDriverError below to the thread's record, the one just examined.
        session = VI_NULL;
        TakeOverClosedSessionError();
        needed = IviSession_GetError(VI_NULL, 0, &recorded, nullptr);
    }
    // A record with the same code and a text is more specific than the table's, so it stays. A
    // different code, left by another call, or an empty text (size 1) is replaced by the table's
    // text where there is one.
    if (recorded == status && needed > 1)
        return status;
    return SetDriverError(session, status);
}

} // namespace halq::ivic

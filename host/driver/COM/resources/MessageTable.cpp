/*
 * Holds the driver's message texts in one compile-time array and serves them in two shapes: full
 * rows with id, result code, help value and text, and a reduced list of id and text for the
 * platform's message formatter. The reduced list is filled from the full rows during compilation,
 * so the two cannot drift apart. Ids run from 1 without gaps and row n sits at index n - 1, which
 * lets a lookup by id be a plain array access. The tables are constant, so several threads may
 * read them without a lock.
 */
#include "COM/resources/MessageTable.h"

// The driver's message table. Each text ends with CR LF, as a compiled message resource does; the
// formatter's %1 to %3 are inserts, and the printf-style %s placeholders of a few texts stay as the
// formatter treats them (those conditions travel with the model's own formatted text instead).

namespace {

// The cast is needed because a literal such as 0x80047000U is larger than the greatest HRESULT,
// and brace initialisation rejects a narrowing constant that does not fit. The ## operator pastes
// u onto the literal, so "HalqDsa: Success." becomes a char16_t string, and the compiler then
// joins it to the line ending. Pasting happens before the argument is expanded, so text has to be
// a string literal written in place, not a macro or a named constant.
#define M(id, code, help, text) {id, static_cast<HRESULT>(code), help, u##text u"\r\n"}

// The id is the key, because codes repeat: 0x80042001 belongs to rows 97 and 102, and rows 98, 99
// and 100 share theirs with 103, 105 and 106. The top bit of a code marks failure, so 0x80047065
// in row 34 fails while 0x00047065 in row 37 passes SUCCEEDED; compare whole codes, not the low
// word. Insert order also varies by row: row 8 takes value, method, parameter, but row 11 takes
// value, parameter, method, so arguments must be supplied to suit the row.
constexpr MessageRow kRows[] = {
    M(1, 0x00000000U, 0, "HalqDsa: Success."),
    M(2, 0x80047000U, 0, "HalqDsa: Unrecoverable failure."),
    M(3, 0x80047001U, 0, "HalqDsa: Instrument error detected.  Use ErrorQuery() to determine error(s)."),
    M(4, 0x80047002U, 0, "HalqDsa: Cannot open file."),
    M(5, 0x80047003U, 0, "HalqDsa: Error reading file."),
    M(6, 0x80047004U, 0, "HalqDsa: Error writing file."),
    M(7, 0x8004700BU, 0, "HalqDsa: The path name is invalid."),
    M(8, 0x80047010U, 0, "HalqDsa: Invalid value '%1' for method '%2', parameter '%3'."),
    M(9, 0x80047011U, 0, "HalqDsa: Does not support this class-compliant feature: method '%1'."),
    M(10, 0x80047012U, 0, "HalqDsa: Does not support this class-compliant feature: property '%1'."),
    M(11, 0x80047013U, 0, "HalqDsa: Does not support this class-compliant feature: Enumeration value '%1' passed as the value for parameter '%2' in method '%3'."),
    M(12, 0x8004701DU, 0, "HalqDsa: A connection to the instrument has not been established."),
    M(13, 0x80047020U, 0, "HalqDsa: Unknown channel name."),
    M(14, 0x80047023U, 0, "HalqDsa: Too many files are opened."),
    M(15, 0x80047044U, 0, "HalqDsa: A channel name is required."),
    M(16, 0x80047049U, 0, "HalqDsa: The option string is missing an option name."),
    M(17, 0x8004704AU, 0, "HalqDsa: The option string is missing an option value."),
    M(18, 0x8004704BU, 0, "HalqDsa: The '%1' name in the option string is unknown."),
    M(19, 0x8004704CU, 0, "HalqDsa: The '%1' value in the option string is unknown."),
    M(20, 0x80047056U, 0, "HalqDsa: Could not allocate necessary memory."),
    M(21, 0x80047057U, 0, "HalqDsa: Operation in progress."),
    M(22, 0x80047058U, 0, "HalqDsa: Null pointer passed for method '%1', parameter '%2'."),
    M(23, 0x80047059U, 0, "HalqDsa: Unexpected response from the instrument."),
    M(24, 0x8004705BU, 0, "HalqDsa: File not found."),
    M(25, 0x8004705CU, 0, "HalqDsa: Invalid file format."),
    M(26, 0x8004705DU, 0, "HalqDsa: The instrument status is not available."),
    M(27, 0x8004705EU, 0, "HalqDsa: Instrument ID query failed."),
    M(28, 0x8004705FU, 0, "HalqDsa: Instrument reset failed."),
    M(29, 0x80047060U, 0, "HalqDsa: Unknown resource."),
    M(30, 0x80047061U, 0, "HalqDsa: The driver is already initialized."),
    M(31, 0x80047062U, 0, "HalqDsa: The simulation state cannot be changed."),
    M(32, 0x80047063U, 0, "HalqDsa: The number of levels in the selector is not valid for the '%1' repeated capability."),
    M(33, 0x80047064U, 0, "HalqDsa: The range '%1' is not valid for the repeated capability '%2'."),
    M(34, 0x80047065U, 0, "HalqDsa: Unknown name in selector."),
    M(35, 0x80047066U, 0, "HalqDsa: The repeated capability selector is badly-formed."),
    M(36, 0x80047067U, 0, "HalqDsa: Unknown physical repeated capability selector."),
    M(37, 0x00047065U, 0, "HalqDsa: ID Query is not supported by this instrument."),
    M(38, 0x00047066U, 0, "HalqDsa: Reset is not supported by this instrument."),
    M(39, 0x00047067U, 0, "HalqDsa: Self test is not supported by this instrument."),
    M(40, 0x00047068U, 0, "HalqDsa: Error query is not supported by this instrument."),
    M(41, 0x00047069U, 0, "HalqDsa: Firmware revision query is not supported by this instrument."),
    M(42, 0x800440FDU, 3, "HalqDsa: I/O error: %1."),
    M(43, 0x800440FEU, 3, "HalqDsa: I/O timeout error: %1."),
    M(44, 0x80044013U, 3, "HalqDsa: The device at the specified slot (%s) is not a model supported by this driver."),
    M(45, 0x80044201U, 3, "HalqDsa: No waveforms available."),
    M(46, 0x00044000U, 3, "HalqDsa: The fifo experienced an overflow condition, and some data has been lost."),
    M(47, 0x00044001U, 3, "HalqDsa: A newer revision of the %s has been detected - it is advisable to upgrade this product"),
    M(48, 0x00044002U, 3, "HalqDsa: A direct PCIe connection is not available for the card in slot %s. A socket connection will be used instead."),
    M(49, 0x00044003U, 3, "HalqDsa: Maximum time exceeded while retrieving data from the instrument. Some data may have been lost."),
    M(50, 0x80044104U, 3, "HalqDsa: This operation cannot be performed while the alarm is enabled"),
    M(51, 0x80044010U, 3, "HalqDsa: Streaming is already enabled. To change streaming parameters, disable streaming and then re-enable."),
    M(52, 0x80044011U, 3, "HalqDsa: One or more errors have occurred in a separate driver thread. Check your error queue for details."),
    M(53, 0x80044103U, 3, "HalqDsa: This callback has already been registered. A callback may only be registered once."),
    M(54, 0x80044109U, 3, "HalqDsa: Analog channel trigger sources cannot be enabled at the same time as other trigger source types."),
    M(55, 0x80044107U, 3, "HalqDsa: TEDS cannot be enabled while the channel's input is being actively driven"),
    M(56, 0x80044108U, 3, "HalqDsa: Measurements may not be initiated while TEDS is enabled on any channels"),
    M(57, 0x80044101U, 3, "HalqDsa: This span is not available when oversampling is enabled."),
    M(58, 0x80044105U, 3, "HalqDsa: Measurement State must be Idle to synchronize"),
    M(59, 0x80044018U, 3, "HalqDsa: The current device configuration is beyond the capabilities of the instrument: %s"),
    M(60, 0x80044017U, 3, "HalqDsa: The value of %s (%s) conflicts with the value of %s (%s)."),
    M(61, 0x80044005U, 3, "HalqDsa: No items in error queue."),
    M(62, 0x8004400DU, 3, "HalqDsa: The fifo experienced an overflow condition and acquisition has been halted."),
    M(63, 0x80044008U, 3, "HalqDsa: Error while accessing nonvolatile storage."),
    M(64, 0x80044007U, 3, "HalqDsa: Inconsistent file state."),
    M(65, 0x80044000U, 3, "HalqDsa: An internal error has occurred: %s."),
    M(66, 0x80044015U, 3, "HalqDsa: The currently loaded calibration is invalid: %s."),
    M(67, 0x8004400EU, 3, "HalqDsa: The device returned an invalid VRT data frame: %s"),
    M(68, 0x80044006U, 3, "HalqDsa: Maximum size exceeded."),
    M(69, 0x80044001U, 3, "HalqDsa: A network error has occurred: %s."),
    M(70, 0x80044014U, 3, "HalqDsa: The operation is only valid when streaming is enabled."),
    M(71, 0x80044106U, 3, "HalqDsa: This operation cannot be performed while unsynchronized"),
    M(72, 0x80044009U, 3, "HalqDsa: Calibration is currently in progress."),
    M(73, 0x8004400AU, 3, "HalqDsa: Operation cannot be completed while an acquisition is in progress."),
    M(74, 0x80044016U, 3, "HalqDsa: This operation cannot be completed when connected to multiple plug-in modules."),
    M(75, 0x80044002U, 3, "HalqDsa: The repeated capability identifier %s already exists."),
    M(76, 0x80044102U, 3, "HalqDsa: The Immediate source cannot be included when performing logical-OR or logical-AND operations with other sources."),
    M(77, 0x8004400FU, 3, "HalqDsa: Start is required to gather data but has not occurred."),
    M(78, 0x8004400CU, 3, "HalqDsa: SendSoftStart can only be used when the Start source is software."),
    M(79, 0x80044012U, 3, "HalqDsa: SendSoftSync can only be used when the Sync source is software."),
    M(80, 0x80044019U, 3, "HalqDsa: An error has occurred during synchronization: %s"),
    M(81, 0x8004400BU, 3, "HalqDsa: I/O error writing to TEDS one-wire device controller: %s."),
    M(82, 0x80044003U, 3, "HalqDsa: Timeout exceeded."),
    M(83, 0x80044004U, 3, "HalqDsa: Upgrade failed."),
    M(84, 0x80044202U, 3, "HalqDsa: Waveform in use."),
    M(85, 0x80044203U, 3, "HalqDsa: No sequences available."),
    M(86, 0x80044204U, 3, "HalqDsa: Sequence in use."),
    M(87, 0x80044205U, 3, "HalqDsa: Invalid Waveform Channel. Waveform was created on channel %s and is being configured on channel %s."),
    M(88, 0x80044206U, 3, "HalqDsa: Failed to program arbitrary waveform: %s"),
    M(89, 0x80044207U, 3, "HalqDsa: Cannot enable while in shutdown."),
    M(90, 0x80044053U, 3, "HalqDsa: Invalid log file access mode. Valid modes are 'w' for write, or 'a' for append."),
    M(91, 0x80044052U, 3, "HalqDsa: Log file already open."),
    M(92, 0x80044054U, 3, "HalqDsa: The specified module does not exist at the specified slot."),
    M(93, 0x80044050U, 3, "HalqDsa: Virtual instrument not consistent across slots."),
    M(94, 0x80044051U, 3, "HalqDsa: No modules initialized."),
    M(95, 0x8004401AU, 3, "HalqDsa: Error writing file: %s"),
    M(96, 0x8004401BU, 3, "HalqDsa: Operation not allowed when DataReaderEnabled is set to False: %s"),
    M(97, 0x80042001U, 3, "HalqDsa: Specified channel is not enabled."),
    M(98, 0x80042002U, 3, "HalqDsa: Unable to perform desired measurement operation."),
    M(99, 0x80042003U, 3, "HalqDsa: Maximum time exceeded before the operation completed."),
    M(100, 0x80042004U, 3, "HalqDsa: Invalid acquisition type."),
    M(101, 0x00042001U, 3, "HalqDsa: One of the elements in the waveform array is invalid."),
    M(102, 0x80042001U, 0, "HalqDsa: Channel %1 is not enabled."),
    M(103, 0x80042002U, 0, "HalqDsa: Maximum time exceeded before the operation completed."),
    M(104, 0x80041001U, 0, "HalqDsa: Trigger source is not set to software trigger."),
    M(105, 0x80042003U, 0, "HalqDsa: Trigger source is not set to software trigger."),
    M(106, 0x80042004U, 0, "HalqDsa: Records to acquire is greater than 1. Multi-record acquisition fetch must be used."),
    M(107, 0x80043001U, 4, "HalqDsa: The alarm time is invalid."),
    M(108, 0x80043002U, 4, "HalqDsa: The event source already exists."),
    M(109, 0x80043003U, 4, "HalqDsa: Out of event resources."),
    M(110, 0x80043004U, 4, "HalqDsa: The specified event source does not exist."),
    M(111, 0x80043005U, 4, "HalqDsa: The event source has not been specified."),
    M(112, 0x80043006U, 4, "HalqDsa: The specified event source is not valid."),
    M(113, 0x80043007U, 4, "HalqDsa: The alarm is already a member of the collection."),
    M(114, 0x80043008U, 4, "HalqDsa: The specified alarm has not been defined."),
    M(115, 0x80043009U, 4, "HalqDsa: The event source cannot operate in driven mode while serving as the wired-OR bias."),
    M(116, 0x80043010U, 4, "HalqDsa: The reserved repeated capability cannot be removed from the collection."),
};

#undef M

// The loop in FormatterTable and the range check in FindMessageRow both trust kMessageCount, so it
// must equal the number of rows, 116 here. Too large a constant would let them reach past the
// array; too small a one would hide the last rows. The check compares the count and not the ids,
// and a row inserted in the middle would shift the later ones away from their index. Add a new row
// at the end with the next id, 117, and raise the constant in the same change.
static_assert(std::size(kRows) == kMessageCount);

// The formatter's view of the same texts, built once.
struct FormatterTable {
    // The array has the same length and order as kRows, so index i describes the same message in
    // both.
    platform::win::MessageTableEntry entries[kMessageCount];
    // The entries{} initialiser gives the array a value before the loop runs; before C++20 a
    // constexpr constructor may not leave a member uninitialised. Because the constructor is
    // written out, the constant below can be declared without an initialiser.
    constexpr FormatterTable() : entries{}
    {
        // Takes over the id and the text and leaves out the code and the help value. The first
        // pass, i = 0, fills the entry for id 1, and the last, i = 115, the one for id 116.
        for (size_t i = 0; i < kMessageCount; ++i)
            entries[i] = {kRows[i].id, kRows[i].text};
    }
};
// Being constexpr, the constructor runs in the compiler and the finished table has static storage.
// It can therefore be used from other static initialisers, and a span over it stays valid for the
// life of the program.
constexpr FormatterTable kFormatterTable;

} // namespace

// The span views kRows directly, without allocating. Its elements are const and remain owned by
// this table, so a caller may keep the span or pointers into it but must not free them.
std::span<const MessageRow> MessageRows() { return kRows; }

// Expects the table id, not the HRESULT. For the unsupported-property message the argument is 10;
// passing its code, 0x80047012, is far above the last id and gives nullptr. A caller has to test
// the result before reading the row.
const MessageRow* FindMessageRow(DWORD id)
{
    // DWORD is unsigned, so id 0 needs its own test: without it, id - 1 would wrap round to
    // 0xFFFFFFFF and index far outside the array. Ids 1 and 116 are both accepted, and 117 is the
    // first one refused at the upper end.
    if (id < 1 || id > kMessageCount)
        return nullptr;
    // Works without a search because the ids are consecutive from 1: id 42 gives index 41, the I/O
    // error row. If the rows were reordered, this would return another message's row without any
    // sign of an error.
    return &kRows[id - 1];
}

// The same messages as MessageRows, in the entry type the formatter takes. Code that needs the
// HRESULT or the help value has to go back to the full row, for which the entry's id can be passed
// to FindMessageRow.
std::span<const platform::win::MessageTableEntry> MessageTableEntries() { return kFormatterTable.entries; }

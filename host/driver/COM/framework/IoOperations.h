#pragma once

// The node's instrument I/O operations as rows of one table: each row is a slot of the node's
// operation table, its name, the session call it makes and the shape of its arguments. One
// runner serves every row: it takes the node's session (message 2 "IO not available." without
// one), checks and converts the arguments the shape names, and makes the session call, a piece at
// a time for the families that write several pieces (stopping at the first failing piece).

#include <span>
#include <string>

#include "platform/OleAuto.h"

class CNode;

// The calls a session answers.
enum class IoCall {
    Write,      // args.text
    Flush,      // args.flag
    Read,       // into args.text, or a typed value into args.variant
    Clear,
    Status,     // a 16-bit status into args.number
    Setting,    // a session setting: args.text names it, args.variant holds it
    TypedWrite, // args.variant (VT_UI1, VT_I2, VT_I4, VT_R4, VT_R8, VT_BSTR)
    ArrayWrite, // args.variant holds the array
    ArrayRead,  // args.number is the element type selector; the array into args.variant
    Width,      // args.number is the width selector (0, 1, 2)
};

enum class IoShape {
    CommandWrite,     // the node's command format, formatted with args.text, written in two pieces, flushed
    CommandTextWrite, // the command format unformatted, in two pieces
    CommandQuery,     // command write, flush, read with the response format
    Forward,          // the call with the arguments unchanged
    CommandThenRead,  // args.text written, then one read
    FormattedWrite,   // args.text written in two pieces, then flushed
    ValueWrite,       // args.text followed by the 32-bit args.number
    FlushedWrite,     // the call with the flush flag set
    FormattedQuery,   // formatted write, flush, one read
    VariantWrite,     // args.variant of VT_UI1, VT_I2, VT_I4, VT_R4 or VT_R8; else E_INVALIDARG
    ArrayVariant,     // args.variant holds an array directly or by reference
    RealRead,         // the real read returned as VT_R8 in args.variant (null: E_POINTER)
    ArrayByType,      // args.vt VT_UI1, VT_I2, VT_I4, VT_R4, VT_R8, VT_BSTR as selectors 0, 1, 2, 4, 5, 6
    ArrayByTypeNoText,
    WidthSelector,    // args.number 16, 32, 48 as 0, 1, 2; else E_INVALIDARG
    StatusRead,       // the 16-bit status widened to 32 bits
};

struct IoArguments {
    std::string text;
    LONG number = 0;
    LONG timeout = -2; // the session's default
    bool flag = false;
    VARTYPE vt = VT_EMPTY;
    VARIANT* variant = nullptr;
};

struct IoRow {
    int slot;
    const char* name;
    IoShape shape;
    IoCall call;
};

// Slots 47 to 51 and 65 to 135, in slot order (slot 76, IoReadBoolean, is the node's own).
std::span<const IoRow> IoRows();
const IoRow* FindIoRow(std::string_view name);

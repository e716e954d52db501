#pragma once

// The driver's 116 messages: each id's HRESULT, help context and UTF-16 text. The reporter formats
// the texts with the platform's message formatter and publishes them with their code.

#include <cstddef>
#include <span>

#include "platform/OleAuto.h"
#include "platform/win/MessageFormatter.h"

inline constexpr size_t kMessageCount = 116;

struct MessageRow {
    DWORD id;
    HRESULT code;
    DWORD helpContext; // 0: the report names no help file
    const char16_t* text;
};

std::span<const MessageRow> MessageRows();
// Null for an id outside 1 to 116.
const MessageRow* FindMessageRow(DWORD id);
std::span<const platform::win::MessageTableEntry> MessageTableEntries();

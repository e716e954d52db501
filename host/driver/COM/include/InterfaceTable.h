#pragma once

// The declaration of a driver interface from its member table, the form of the IVI tables with the
// driver's own identifiers: HALQ_DSA_<Interface>(M) holds one M(member, (parameters), (arguments))
// row per member in binary-layout order, and HALQ_DSA_INTERFACE(Interface, Base) makes the
// pure-virtual struct with kIid = IID_<Interface> (HalqDsaIds.h) and kOwnMembers, the rows of its own.
//
// kFirstDispid is the member id of the first row in the type library: an interface deriving from
// IUnknown counts from 0x60010000, one a level further down (IHalqDsa over IIviDriver) from
// 0x60020000. Clients see only the struct; the wrappers come from COM/framework/MemberTables.h.

#include "COM/resources/HalqDsaIds.h"
#include "platform/OleAuto.h"
#include "platform/com/Unknown.h"

#include <type_traits>

#define HALQ_DSA_DECLARE_MEMBER(member, parameters, arguments) virtual HRESULT member parameters = 0;
#define HALQ_DSA_COUNT_MEMBER(member, parameters, arguments) +1

#define HALQ_DSA_INTERFACE(Interface, Base)                                                   \
    struct Interface : Base {                                                                 \
        static constexpr IID kIid = IID_##Interface;                                          \
        static constexpr int kOwnMembers = 0 HALQ_DSA_##Interface(HALQ_DSA_COUNT_MEMBER);     \
        static constexpr LONG kFirstDispid = std::is_same_v<Base, IUnknown> ? 0x60010000 : 0x60020000; \
        HALQ_DSA_##Interface(HALQ_DSA_DECLARE_MEMBER)                                         \
    protected:                                                                                \
        ~Interface() = default;                                                               \
    };

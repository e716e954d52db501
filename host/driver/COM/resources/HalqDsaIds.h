#pragma once

// The fixed identifiers of the driver's COM server: the class ids of its 16 classes, the id of its
// type library and its application id. They were generated once and are never regenerated: clients
// and registrations name these values.

#include "platform/com/Guid.h"

inline constexpr CLSID CLSID_HalqDsa = platform::MakeGuid("C9BCE8C9-D8DB-4561-8982-7528F7008B69");
inline constexpr CLSID CLSID_HalqDsaArmAlarm = platform::MakeGuid("FBCFB9B5-FC34-4FE8-AED4-F5F3C638CF22");
inline constexpr CLSID CLSID_HalqDsaArmSource = platform::MakeGuid("2D7E86DE-C6B4-4135-91AA-DAB4D3D37319");
inline constexpr CLSID CLSID_HalqDsaTriggerAlarm = platform::MakeGuid("63DE2B15-E054-4BB8-8DDE-0BFF8F15B169");
inline constexpr CLSID CLSID_HalqDsaTriggerSource = platform::MakeGuid("7D07984F-7CB7-40BA-A452-10466329F8F2");
inline constexpr CLSID CLSID_HalqDsaEvent = platform::MakeGuid("6ACAF930-B816-4513-83F9-891BEFDA9D5A");
inline constexpr CLSID CLSID_HalqDsaChannel = platform::MakeGuid("7F11925A-130E-46FB-92D8-5D28A54E9B0B");
inline constexpr CLSID CLSID_HalqDsaIviDigitizerTriggerSource =
    platform::MakeGuid("616DA416-37F2-46D2-B412-A16B29726D10");
inline constexpr CLSID CLSID_HalqDsaIviDigitizerArmSource = platform::MakeGuid("1DDABA89-A7A9-4983-9192-94F815EEC235");
inline constexpr CLSID CLSID_HalqDsaIviScopeChannel = platform::MakeGuid("131E21B9-3F8E-4D27-B13E-4C2F39571DDF");
inline constexpr CLSID CLSID_HalqDsaDacChannel = platform::MakeGuid("3C6CD0E4-723D-4610-BF04-0C14C8130DF8");
inline constexpr CLSID CLSID_HalqDsaTachChannel = platform::MakeGuid("778F962B-D184-498A-A017-2E048338C22F");
inline constexpr CLSID CLSID_HalqDsaDioChannel = platform::MakeGuid("1D203AAF-8F2D-411E-8DC9-5C0D6A71A6EC");
inline constexpr CLSID CLSID_HalqDsaInternalReference = platform::MakeGuid("D30F5730-8321-49EE-845A-7F11A0E1C621");
inline constexpr CLSID CLSID_HalqDsaAlarm = platform::MakeGuid("12B94620-B075-4414-BD5C-C9875CF6D681");
inline constexpr CLSID CLSID_HalqDsaDevice = platform::MakeGuid("0F28FDE9-B18E-4AA5-B918-C29F96093600");

inline constexpr GUID LIBID_HalqDsaLib = platform::MakeGuid("2E3EEA46-D710-44CE-BCCA-04DA9E285661");
inline constexpr GUID APPID_HalqDsa = platform::MakeGuid("3E26FADB-BAEA-4533-A4DC-AD98264D52AE");

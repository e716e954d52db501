/*
 * Binds a readable name to each GUID of the driver's COM server, so that other code passes and
 * compares names instead of raw values. The constants are built from their text by
 * platform::MakeGuid while compiling, so using one from another static initialiser carries no
 * start-up order risk. Class ids choose what to create, interface ids choose what QueryInterface
 * hands back, and the library and application ids belong to registration. The order of the lines
 * has no effect on behaviour.
 */
#pragma once

// The fixed identifiers of the driver's COM server: the class ids of its 16 classes, the id of its
// type library, its application id and the IIDs of its own interfaces. They were generated once and
// are never regenerated: clients and registrations name these values.

#include "platform/com/Guid.h"

// The inline keyword gives the whole program one object per id; a plain constexpr would leave a
// separate copy in each source file. In COM, CLSID and IID are both other names for GUID, so the
// compiler accepts a class id where an interface id is wanted. The prefix of the name is what
// tells a reader which kind it is.
inline constexpr CLSID CLSID_HalqDsa = platform::MakeGuid("C9BCE8C9-D8DB-4561-8982-7528F7008B69");
// Class ids and interface ids do not pair off one to one. No interface id below is named for an
// arm alarm, a trigger alarm or the three classes with Ivi in their names, so do not expect to
// find one by swapping the CLSID_ prefix for IID_I.
inline constexpr CLSID CLSID_HalqDsaArmAlarm = platform::MakeGuid("FBCFB9B5-FC34-4FE8-AED4-F5F3C638CF22");
inline constexpr CLSID CLSID_HalqDsaArmSource = platform::MakeGuid("2D7E86DE-C6B4-4135-91AA-DAB4D3D37319");
inline constexpr CLSID CLSID_HalqDsaTriggerAlarm = platform::MakeGuid("63DE2B15-E054-4BB8-8DDE-0BFF8F15B169");
inline constexpr CLSID CLSID_HalqDsaTriggerSource = platform::MakeGuid("7D07984F-7CB7-40BA-A452-10466329F8F2");
inline constexpr CLSID CLSID_HalqDsaEvent = platform::MakeGuid("6ACAF930-B816-4513-83F9-891BEFDA9D5A");
inline constexpr CLSID CLSID_HalqDsaChannel = platform::MakeGuid("7F11925A-130E-46FB-92D8-5D28A54E9B0B");
// To COM this is a different class from CLSID_HalqDsaTriggerSource, however close the names are.
// Creation and registration match the whole value, so code has to name exactly the one it means.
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

// Windows registers a type library under its id together with a version number, so a later version
// of the library can keep this id. It is typed as a plain GUID because COM has no separate alias
// for library ids.
inline constexpr GUID LIBID_HalqDsaLib = platform::MakeGuid("2E3EEA46-D710-44CE-BCCA-04DA9E285661");
// An application id groups classes that share launch and security settings in the registry. It
// cannot be passed to CoCreateInstance, which expects a class id.
inline constexpr GUID APPID_HalqDsa = platform::MakeGuid("3E26FADB-BAEA-4533-A4DC-AD98264D52AE");

// The driver's own interfaces and the streaming-callback sink a client implements.
inline constexpr IID IID_IHalqDsa = platform::MakeGuid("EC8C28E7-46EA-4939-9A60-412DD211A34A");
inline constexpr IID IID_IHalqDsaAlarm = platform::MakeGuid("37503E1C-64A9-430A-A00A-5B92CBD5D836");
// The plural is a separate interface from the one above, with an unrelated value. Several pairs
// below also differ by a single letter, and a slip between them still compiles; it shows up at run
// time, as E_NOINTERFACE or as a pointer used through the wrong interface type.
inline constexpr IID IID_IHalqDsaAlarms = platform::MakeGuid("591944F2-4066-4270-9DC7-6337C41A3708");
inline constexpr IID IID_IHalqDsaArm = platform::MakeGuid("6F388983-579A-4922-B256-4394C277B1B5");
inline constexpr IID IID_IHalqDsaArmSource = platform::MakeGuid("BDEE5AFB-9541-4109-BEEC-BD755470F64A");
// The shared name prefix means nothing to COM, which matches the whole GUID. Holding a pointer to
// IHalqDsaArmSource therefore does not give this interface; it has to be obtained separately.
inline constexpr IID IID_IHalqDsaArmSourceRPM = platform::MakeGuid("792EFBAB-72CD-4DB8-9D7F-28501563A4AA");
inline constexpr IID IID_IHalqDsaArmSources = platform::MakeGuid("44AE7374-0AAD-489E-99D9-BA729DAC657D");
// There are 66 interface ids against 16 class ids, so many interfaces, this one included, have no
// class id of the same name.
inline constexpr IID IID_IHalqDsaCalibration = platform::MakeGuid("9B228AA2-B6C6-49DE-827E-47F5AAD41022");
inline constexpr IID IID_IHalqDsaCalibrationFactory = platform::MakeGuid("C717BBB3-0BB2-4A00-AD1F-5E97F0F957BF");
inline constexpr IID IID_IHalqDsaCalibrationFull = platform::MakeGuid("00F3279A-82FE-461E-AFF9-727D6065F433");
inline constexpr IID IID_IHalqDsaCalibrationSelf = platform::MakeGuid("A2734BD2-93B0-4216-8910-06C14ACC19EC");
inline constexpr IID IID_IHalqDsaChannel = platform::MakeGuid("99F1566E-6B09-44F9-B405-866721BF4F4F");
inline constexpr IID IID_IHalqDsaChannelFilter = platform::MakeGuid("2FDE6FF3-74CB-4C14-B85A-499BE25C8B66");
inline constexpr IID IID_IHalqDsaChannelMeasurement = platform::MakeGuid("A16ADB4D-0303-43B6-BC48-BAE2DAAB6CEE");
inline constexpr IID IID_IHalqDsaChannelOverload = platform::MakeGuid("D81E5AE7-FC6A-41A2-99FA-849073725A77");
inline constexpr IID IID_IHalqDsaChannelSampling = platform::MakeGuid("DD5083FA-4A74-4E4A-850E-5710E89E6A4E");
inline constexpr IID IID_IHalqDsaChannelStrain = platform::MakeGuid("3F92B322-01C2-41F7-A643-21B136B77FC1");
inline constexpr IID IID_IHalqDsaChannelTEDS = platform::MakeGuid("C15584CA-D7CE-4D6E-9210-E8245E57EA5F");
inline constexpr IID IID_IHalqDsaChannelTemperature = platform::MakeGuid("F99E0ED4-AC24-4E0B-AE38-8BF342709AA2");
inline constexpr IID IID_IHalqDsaChannelTemperatureRTD = platform::MakeGuid("799CB849-DCC2-4F2A-A583-7FDDE3BD3068");
inline constexpr IID IID_IHalqDsaChannelTemperatureThermistor = platform::MakeGuid("1CEB27FE-267B-45FD-B3F7-E21267DE5970");
inline constexpr IID IID_IHalqDsaChannelTemperatureThermocouple = platform::MakeGuid("2C202916-974F-4A81-B25D-FFEB0511E9D6");
inline constexpr IID IID_IHalqDsaChannelTransducer = platform::MakeGuid("B2E5210C-D41C-4F6A-87FA-1767755465DE");
inline constexpr IID IID_IHalqDsaChannels = platform::MakeGuid("75FD0FB6-485E-41BD-B4F7-A100AF39865C");
inline constexpr IID IID_IHalqDsaConfiguration = platform::MakeGuid("CEFD6644-C783-401B-8240-A254E6CEB8C6");
inline constexpr IID IID_IHalqDsaDac = platform::MakeGuid("6DAC1394-6CCA-43E4-A78E-A0A2CCCD22AA");
inline constexpr IID IID_IHalqDsaDacArbitrary = platform::MakeGuid("4C79CB4E-546B-49A0-B50C-73A2337450D2");
inline constexpr IID IID_IHalqDsaDacArbitrarySequence = platform::MakeGuid("726EAB19-CF96-4D1E-B892-E2643FC9C78B");
inline constexpr IID IID_IHalqDsaDacArbitraryWaveform = platform::MakeGuid("34A5F01A-79EF-45A9-B12E-937E68AD65CA");
inline constexpr IID IID_IHalqDsaDacChannel = platform::MakeGuid("C5C307B8-42AA-4C2D-9533-1263A59126FE");
inline constexpr IID IID_IHalqDsaDacChannelArbitrary = platform::MakeGuid("81AFC824-284E-40D8-819C-F8098CBB2049");
inline constexpr IID IID_IHalqDsaDacChannelSampling = platform::MakeGuid("DAA637A5-AC52-4078-A86F-DE35117042DA");
inline constexpr IID IID_IHalqDsaDacChannelStandardWaveform = platform::MakeGuid("35AA6360-1111-496C-A680-188412A25099");
inline constexpr IID IID_IHalqDsaDacChannelStandardWaveformChirp = platform::MakeGuid("E4291657-0AD0-4DDA-85AD-8C1F94D4A35F");
inline constexpr IID IID_IHalqDsaDacChannelStandardWaveformRandom = platform::MakeGuid("EFA75570-683C-41D6-B2F4-90955E52FB96");
inline constexpr IID IID_IHalqDsaDacChannels = platform::MakeGuid("250D7A52-EA6D-4F01-AD0C-C9FC59FE9926");
// This one does have a class id of the same name. CoCreateInstance takes both kinds: the class id
// says which object to make, the interface id says which pointer to return.
inline constexpr IID IID_IHalqDsaDevice = platform::MakeGuid("7F695E2D-D9E7-4AD8-85BD-ABBCC8A0669A");
inline constexpr IID IID_IHalqDsaDio = platform::MakeGuid("92AE3BDE-9A15-4660-9750-AF82F5346EF5");
inline constexpr IID IID_IHalqDsaDioChannel = platform::MakeGuid("29146218-6612-453F-9113-AE629D493483");
inline constexpr IID IID_IHalqDsaDioChannelSampling = platform::MakeGuid("14A09D55-0692-412F-850B-1BFD2345091F");
inline constexpr IID IID_IHalqDsaDioChannels = platform::MakeGuid("9DDF46E3-7703-4991-A3D7-BDEAB759CA85");
// The test over the alarm, source and event objects expects S_OK when a class is asked for its own
// interfaces and E_NOINTERFACE for those of the other rows, so two rows sharing one id value would
// make it fail.
inline constexpr IID IID_IHalqDsaEvent = platform::MakeGuid("FDA0D1B8-6D40-4BAD-8733-8C8CEF00062C");
inline constexpr IID IID_IHalqDsaEvents = platform::MakeGuid("F942BBEE-FF74-4DB8-872D-A6BF6DC8D35A");
inline constexpr IID IID_IHalqDsaInternalReference = platform::MakeGuid("EF0AA31D-2B35-432F-99B7-3B6723CFF9DD");
inline constexpr IID IID_IHalqDsaInternalReferences = platform::MakeGuid("6627FB49-27E8-4DF9-ABBA-5DEE205A03F0");
inline constexpr IID IID_IHalqDsaMeasurement = platform::MakeGuid("D7C688A7-BFBD-4C23-9C49-8EDF65851171");
inline constexpr IID IID_IHalqDsaMeasurementSampling = platform::MakeGuid("2838F22F-980F-4C2E-928D-BE19FF30D370");
inline constexpr IID IID_IHalqDsaPlatform = platform::MakeGuid("A1C056FF-416C-463E-88E7-59B1604D6E93");
inline constexpr IID IID_IHalqDsaReferenceOscillator = platform::MakeGuid("42A08E20-D543-46A5-8696-DC801960AE5A");
inline constexpr IID IID_IHalqDsaSelfTest = platform::MakeGuid("4FD7150C-E0DE-41A1-A724-62353245B5A1");
inline constexpr IID IID_IHalqDsaStart = platform::MakeGuid("4D014B91-5953-4CDE-B9D1-8622448E002C");
inline constexpr IID IID_IHalqDsaStorage = platform::MakeGuid("AE80EF09-9837-4D05-AC8C-04E0E69B5575");
inline constexpr IID IID_IHalqDsaStorageDevices = platform::MakeGuid("1344F477-5F20-486D-99C7-61EEA01F0303");
// Since clients implement this interface, its method list is fixed more tightly than that of an
// interface they only call: a method added under the same id would be called through a vtable that
// existing clients built without it.
inline constexpr IID IID_IHalqDsaStreamingCallback = platform::MakeGuid("FBCE2A46-34B1-49A0-A3E4-CB726891715A");
inline constexpr IID IID_IHalqDsaStreamingData = platform::MakeGuid("C65A2F3D-98D8-4BF3-AA8E-01A73CB2039A");
inline constexpr IID IID_IHalqDsaSync = platform::MakeGuid("FFF6B7F3-95E2-4A7B-9B7C-E52EB40E6B66");
inline constexpr IID IID_IHalqDsaTach = platform::MakeGuid("ABECA7F4-5FC1-412D-9033-9E29819F1333");
inline constexpr IID IID_IHalqDsaTachChannel = platform::MakeGuid("1DFD85F7-69ED-44E4-8860-A2998B5A72B0");
inline constexpr IID IID_IHalqDsaTachChannelFIFO = platform::MakeGuid("C509D7CE-E5C5-4839-BB55-A4A115C02EDF");
inline constexpr IID IID_IHalqDsaTachChannelPulses = platform::MakeGuid("B8174C8E-DD77-4232-B83D-E55EE2F6DD52");
inline constexpr IID IID_IHalqDsaTachChannels = platform::MakeGuid("C34B8F86-5972-46CB-871E-EFCD1EADD9B7");
inline constexpr IID IID_IHalqDsaTemperature = platform::MakeGuid("CB91EB6D-AF4F-47EC-AB59-E0C29EF3DDE0");
inline constexpr IID IID_IHalqDsaTime = platform::MakeGuid("7EE15689-DC8D-48B2-8E7E-6C322FA5DDB5");
inline constexpr IID IID_IHalqDsaTrigger = platform::MakeGuid("119F9F9C-3F8F-4BA3-BE18-20FC243CB402");
inline constexpr IID IID_IHalqDsaTriggerSource = platform::MakeGuid("054D12CB-7562-4A87-8F85-5505A30CD6EC");
// A new interface, or a changed method list of a published one, needs a freshly generated GUID on
// a new line. Copying a line and forgetting to replace the value still compiles, and a
// QueryInterface for either name would then match the same id.
inline constexpr IID IID_IHalqDsaTriggerSources = platform::MakeGuid("0E689227-8286-4634-94A3-DEA8508C99E7");

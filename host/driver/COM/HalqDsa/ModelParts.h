#pragma once

// The model's capabilities as the bodies reach them: through their driver interfaces (LibDsa*),
// since most Imp* classes also carry the generic digitizer interface, whose members of the same
// names would make a call through the Imp* class ambiguous.

#include "COM/HalqDsa/HalqDsa.h"

inline LibDsaMeasurementSampling& Sampling(LibDsa& m) { return *m.measurement->sampling; }
inline LibDsaDacArbitrary& Arbitrary(LibDsa& m) { return *m.dac->Arbitrary; }
inline LibDsaDacArbitraryWaveform& Waveform(LibDsa& m) { return *m.dac->Arbitrary->Waveform; }
inline LibDsaDacArbitrarySequence& Sequence(LibDsa& m) { return *m.dac->Arbitrary->Sequence; }
inline LibDsaArm& Arm(LibDsa& m) { return *m.arm; }
inline LibDsaTrigger& Trigger(LibDsa& m) { return *m.trigger; }
inline LibDsaEvents& Events(LibDsa& m) { return *m.events; }
inline LibDsaStreamingData& Streaming(LibDsa& m) { return *m.streamingData; }
inline LibDsaConfiguration& Configuration(LibDsa& m) { return *m.configuration; }
inline LibDsaSelfTest& SelfTestPart(LibDsa& m) { return *m.selfTest; }
inline LibDsaBoardTemperature& BoardTemperature(LibDsa& m) { return *m.boardTemperature; }
inline LibDsaCalibrationSelf& CalibrationSelf(LibDsa& m) { return *m.calibration->Self; }
inline LibDsaCalibrationFull& CalibrationFull(LibDsa& m) { return *m.calibration->Full; }
inline LibDsaCalibrationFactory& CalibrationFactory(LibDsa& m) { return *m.calibration->Factory; }
inline LibDsaChannels& Channels(LibDsa& m) { return *m.channels; }
inline LibDsaSync& SyncPart(LibDsa& m) { return *m.sync; }
inline LibDsaStart& StartPart(LibDsa& m) { return *m.start; }
inline LibDsaTime& TimePart(LibDsa& m) { return *m.time; }
inline LibDsaReferenceOscillator& ReferenceOscillator(LibDsa& m) { return *m.referenceOscillator; }
inline LibDsaAlarms& Alarms(LibDsa& m) { return *m.alarms; }

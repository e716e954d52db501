#pragma once

// IVI-C attributes of IviDigitizer arming and triggering, in id order.
// ROW(id, name, ivi, type, access, interface, property, reach, kind, read, write): see AttributeRows.h.

#define HALQ_IVIC_ATTR_DigitizerArmTrigger(ROW) \
    ROW(1250001, DIGITIZER_TRIGGER_ACTIVE_SOURCE, ACTIVE_TRIGGER_SOURCE, ViString, RW, IIviDigitizerTrigger, ActiveSource, QueryIviDigitizerTrigger, PLAIN, NOTSUP, NOTSUP) \
    ROW(1250016, DIGITIZER_TRIGGER_SOURCE_COUPLING, TRIGGER_COUPLING, ViInt32, RW, IIviDigitizerTriggerSource, Coupling, ResolveIviDigitizerTriggerSource, PLAIN, NOTSUP, NOTSUP) \
    ROW(1250017, DIGITIZER_TRIGGER_DELAY, TRIGGER_DELAY, ViReal64, RW, IIviDigitizerTrigger, Delay, QueryIviDigitizerTrigger, PLAIN, SAME(1150095), SAME(1150095)) \
    ROW(1250018, DIGITIZER_TRIGGER_SOURCE_HYSTERESIS, TRIGGER_HYSTERESIS, ViReal64, RW, IIviDigitizerTriggerSource, Hysteresis, ResolveIviDigitizerTriggerSource, PLAIN, OK, OK) \
    ROW(1250019, DIGITIZER_TRIGGER_SOURCE_LEVEL, TRIGGER_LEVEL, ViReal64, RW, IIviDigitizerTriggerSource, Level, ResolveIviDigitizerTriggerSource, PLAIN, OK, OK) \
    ROW(1250020, DIGITIZER_TRIGGER_OUTPUT_ENABLED, TRIGGER_OUTPUT_ENABLED, ViBoolean, RW, IIviDigitizerTrigger, OutputEnabled, QueryIviDigitizerTrigger, PLAIN, NOTSUP, NOTSUP) \
    ROW(1250021, DIGITIZER_TRIGGER_EDGE_SLOPE, TRIGGER_SLOPE, ViInt32, RW, IIviDigitizerTriggerEdge, Slope, ResolveIviDigitizerTriggerEdge, PLAIN, OK, OK) \
    ROW(1250022, DIGITIZER_TRIGGER_SOURCES_COUNT, TRIGGER_SOURCE_COUNT, ViInt32, R, IIviDigitizerTriggerSources, Count, QueryIviDigitizerTriggerSources, PLAIN, SAME(1950023), NONE) \
    ROW(1250023, DIGITIZER_TRIGGER_SOURCE_TYPE, TRIGGER_TYPE, ViInt32, RW, IIviDigitizerTriggerSource, Type, ResolveIviDigitizerTriggerSource, PLAIN, CONST(1), ACCEPT(1)) \
    ROW(1251000, DIGITIZER_ARM_ACTIVE_SOURCE, ACTIVE_ARM_SOURCE, ViString, RW, IIviDigitizerArm, ActiveSource, QueryIviDigitizerArm, PLAIN, NOTSUP, NOTSUP) \
    ROW(1251001, DIGITIZER_ARM_COUNT, ARM_COUNT, ViInt32, RW, IIviDigitizerArm, Count, QueryIviDigitizerArm, PLAIN, SAME(1950007), SAME(1950007)) \
    ROW(1251002, DIGITIZER_ARM_SOURCE_COUPLING, ARM_COUPLING, ViInt32, RW, IIviDigitizerArmSource, Coupling, ResolveIviDigitizerArmSource, PLAIN, NOTSUP, NOTSUP) \
    ROW(1251003, DIGITIZER_ARM_DELAY, ARM_DELAY, ViReal64, RW, IIviDigitizerArm, Delay, QueryIviDigitizerArm, PLAIN, SAME(1950008), SAME(1950008)) \
    ROW(1251004, DIGITIZER_ARM_SOURCE_HYSTERESIS, ARM_HYSTERESIS, ViReal64, RW, IIviDigitizerArmSource, Hysteresis, ResolveIviDigitizerArmSource, PLAIN, SAME(1250018), SAME(1250018)) \
    ROW(1251005, DIGITIZER_ARM_SOURCE_LEVEL, ARM_LEVEL, ViReal64, RW, IIviDigitizerArmSource, Level, ResolveIviDigitizerArmSource, PLAIN, SAME(1250019), SAME(1250019)) \
    ROW(1251006, DIGITIZER_ARM_OUTPUT_ENABLED, ARM_OUTPUT_ENABLED, ViBoolean, RW, IIviDigitizerArm, OutputEnabled, QueryIviDigitizerArm, PLAIN, CONST(0), NOTSUP) \
    ROW(1251007, DIGITIZER_ARM_EDGE_SLOPE, ARM_SLOPE, ViInt32, RW, IIviDigitizerArmEdge, Slope, ResolveIviDigitizerArmEdge, PLAIN, OK, OK) \
    ROW(1251008, DIGITIZER_ARM_SOURCES_COUNT, ARM_SOURCE_COUNT, ViInt32, R, IIviDigitizerArmSources, Count, QueryIviDigitizerArmSources, PLAIN, SAME(1950009), NONE) \
    ROW(1251009, DIGITIZER_ARM_SOURCE_TYPE, ARM_TYPE, ViInt32, RW, IIviDigitizerArmSource, Type, ResolveIviDigitizerArmSource, PLAIN, CONST(1), ACCEPT(1)) \
    ROW(1251100, DIGITIZER_MULTI_ARM_SOURCE_LIST, ARM_SOURCE_LIST, ViString, RW, IIviDigitizerMultiArm, SourceList, QueryIviDigitizerMultiArm, PLAIN, OK, OK) \
    ROW(1251101, DIGITIZER_MULTI_ARM_SOURCE_OPERATOR, ARM_SOURCE_OPERATOR, ViInt32, RW, IIviDigitizerMultiArm, SourceOperator, QueryIviDigitizerMultiArm, PLAIN, SAME(1150039), SAME(1150039)) \
    ROW(1251200, DIGITIZER_ARM_GLITCH_CONDITION, GLITCH_ARM_CONDITION, ViInt32, RW, IIviDigitizerArmGlitch, Condition, ResolveIviDigitizerArmGlitch, PLAIN, NOTSUP, NOTSUP) \
    ROW(1251201, DIGITIZER_ARM_GLITCH_POLARITY, GLITCH_ARM_POLARITY, ViInt32, RW, IIviDigitizerArmGlitch, Polarity, ResolveIviDigitizerArmGlitch, PLAIN, NOTSUP, NOTSUP) \
    ROW(1251202, DIGITIZER_ARM_GLITCH_WIDTH, GLITCH_ARM_WIDTH, ViReal64, RW, IIviDigitizerArmGlitch, Width, ResolveIviDigitizerArmGlitch, PLAIN, NOTSUP, NOTSUP) \
    ROW(1251300, DIGITIZER_ARM_RUNT_THRESHOLD_HIGH, RUNT_ARM_HIGH_THRESHOLD, ViReal64, RW, IIviDigitizerArmRunt, ThresholdHigh, ResolveIviDigitizerArmRunt, PLAIN, NOTSUP, NOTSUP) \
    ROW(1251301, DIGITIZER_ARM_RUNT_THRESHOLD_LOW, RUNT_ARM_LOW_THRESHOLD, ViReal64, RW, IIviDigitizerArmRunt, ThresholdLow, ResolveIviDigitizerArmRunt, PLAIN, NOTSUP, NOTSUP) \
    ROW(1251302, DIGITIZER_ARM_RUNT_POLARITY, RUNT_ARM_POLARITY, ViInt32, RW, IIviDigitizerArmRunt, Polarity, ResolveIviDigitizerArmRunt, PLAIN, NOTSUP, NOTSUP) \
    ROW(1251400, DIGITIZER_ARM_TV_EVENT, TV_ARM_EVENT, ViInt32, RW, IIviDigitizerArmTV, Event, ResolveIviDigitizerArmTV, PLAIN, NOTSUP, NOTSUP) \
    ROW(1251401, DIGITIZER_ARM_TV_LINE_NUMBER, TV_ARM_LINE_NUMBER, ViInt32, RW, IIviDigitizerArmTV, LineNumber, ResolveIviDigitizerArmTV, PLAIN, NOTSUP, NOTSUP) \
    ROW(1251402, DIGITIZER_ARM_TV_POLARITY, TV_ARM_POLARITY, ViInt32, RW, IIviDigitizerArmTV, Polarity, ResolveIviDigitizerArmTV, PLAIN, NOTSUP, NOTSUP) \
    ROW(1251403, DIGITIZER_ARM_TV_SIGNAL_FORMAT, TV_ARM_SIGNAL_FORMAT, ViInt32, RW, IIviDigitizerArmTV, SignalFormat, ResolveIviDigitizerArmTV, PLAIN, NOTSUP, NOTSUP) \
    ROW(1251500, DIGITIZER_ARM_WIDTH_CONDITION, WIDTH_ARM_CONDITION, ViInt32, RW, IIviDigitizerArmWidth, Condition, ResolveIviDigitizerArmWidth, PLAIN, NOTSUP, NOTSUP) \
    ROW(1251501, DIGITIZER_ARM_WIDTH_THRESHOLD_HIGH, WIDTH_ARM_HIGH_THRESHOLD, ViReal64, RW, IIviDigitizerArmWidth, ThresholdHigh, ResolveIviDigitizerArmWidth, PLAIN, NOTSUP, NOTSUP) \
    ROW(1251502, DIGITIZER_ARM_WIDTH_THRESHOLD_LOW, WIDTH_ARM_LOW_THRESHOLD, ViReal64, RW, IIviDigitizerArmWidth, ThresholdLow, ResolveIviDigitizerArmWidth, PLAIN, NOTSUP, NOTSUP) \
    ROW(1251503, DIGITIZER_ARM_WIDTH_POLARITY, WIDTH_ARM_POLARITY, ViInt32, RW, IIviDigitizerArmWidth, Polarity, ResolveIviDigitizerArmWidth, PLAIN, NOTSUP, NOTSUP) \
    ROW(1251600, DIGITIZER_ARM_WINDOW_CONDITION, WINDOW_ARM_CONDITION, ViInt32, RW, IIviDigitizerArmWindow, Condition, ResolveIviDigitizerArmWindow, PLAIN, NOTSUP, NOTSUP) \
    ROW(1251601, DIGITIZER_ARM_WINDOW_THRESHOLD_HIGH, WINDOW_ARM_HIGH_THRESHOLD, ViReal64, RW, IIviDigitizerArmWindow, ThresholdHigh, ResolveIviDigitizerArmWindow, PLAIN, NOTSUP, NOTSUP) \
    ROW(1251602, DIGITIZER_ARM_WINDOW_THRESHOLD_LOW, WINDOW_ARM_LOW_THRESHOLD, ViReal64, RW, IIviDigitizerArmWindow, ThresholdLow, ResolveIviDigitizerArmWindow, PLAIN, NOTSUP, NOTSUP) \
    ROW(1251700, DIGITIZER_TRIGGER_MODIFIER, TRIGGER_MODIFIER, ViInt32, RW, IIviDigitizerTrigger, Modifier, QueryIviDigitizerTrigger, PLAIN, NOTSUP, NOTSUP) \
    ROW(1251800, DIGITIZER_MULTI_TRIGGER_SOURCE_LIST, TRIGGER_SOURCE_LIST, ViString, RW, IIviDigitizerMultiTrigger, SourceList, QueryIviDigitizerMultiTrigger, PLAIN, OK, OK) \
    ROW(1251801, DIGITIZER_MULTI_TRIGGER_SOURCE_OPERATOR, TRIGGER_SOURCE_OPERATOR, ViInt32, RW, IIviDigitizerMultiTrigger, SourceOperator, QueryIviDigitizerMultiTrigger, PLAIN, SAME(1150097), SAME(1150097)) \
    ROW(1251900, DIGITIZER_TRIGGER_PRETRIGGER_SAMPLES, PRETRIGGER_SAMPLES, ViInt64, RW, IIviDigitizerTrigger, PretriggerSamples, QueryIviDigitizerTrigger, PLAIN, OK, OK) \
    ROW(1252000, DIGITIZER_TRIGGER_HOLDOFF, TRIGGER_HOLDOFF, ViReal64, RW, IIviDigitizerTrigger, Holdoff, QueryIviDigitizerTrigger, PLAIN, SAME(1150096), SAME(1150096)) \
    ROW(1252100, DIGITIZER_TRIGGER_GLITCH_CONDITION, GLITCH_TRIGGER_CONDITION, ViInt32, RW, IIviDigitizerTriggerGlitch, Condition, ResolveIviDigitizerTriggerGlitch, PLAIN, NOTSUP, NOTSUP) \
    ROW(1252101, DIGITIZER_TRIGGER_GLITCH_POLARITY, GLITCH_TRIGGER_POLARITY, ViInt32, RW, IIviDigitizerTriggerGlitch, Polarity, ResolveIviDigitizerTriggerGlitch, PLAIN, NOTSUP, NOTSUP) \
    ROW(1252102, DIGITIZER_TRIGGER_GLITCH_WIDTH, GLITCH_TRIGGER_WIDTH, ViReal64, RW, IIviDigitizerTriggerGlitch, Width, ResolveIviDigitizerTriggerGlitch, PLAIN, NOTSUP, NOTSUP) \
    ROW(1252200, DIGITIZER_TRIGGER_RUNT_THRESHOLD_HIGH, RUNT_TRIGGER_HIGH_THRESHOLD, ViReal64, RW, IIviDigitizerTriggerRunt, ThresholdHigh, ResolveIviDigitizerTriggerRunt, PLAIN, NOTSUP, NOTSUP) \
    ROW(1252201, DIGITIZER_TRIGGER_RUNT_THRESHOLD_LOW, RUNT_TRIGGER_LOW_THRESHOLD, ViReal64, RW, IIviDigitizerTriggerRunt, ThresholdLow, ResolveIviDigitizerTriggerRunt, PLAIN, NOTSUP, NOTSUP) \
    ROW(1252202, DIGITIZER_TRIGGER_RUNT_POLARITY, RUNT_TRIGGER_POLARITY, ViInt32, RW, IIviDigitizerTriggerRunt, Polarity, ResolveIviDigitizerTriggerRunt, PLAIN, NOTSUP, NOTSUP) \
    ROW(1252300, DIGITIZER_TRIGGER_TV_EVENT, TV_TRIGGER_EVENT, ViInt32, RW, IIviDigitizerTriggerTV, Event, ResolveIviDigitizerTriggerTV, PLAIN, NOTSUP, NOTSUP) \
    ROW(1252301, DIGITIZER_TRIGGER_TV_LINE_NUMBER, TV_TRIGGER_LINE_NUMBER, ViInt32, RW, IIviDigitizerTriggerTV, LineNumber, ResolveIviDigitizerTriggerTV, PLAIN, NOTSUP, NOTSUP) \
    ROW(1252302, DIGITIZER_TRIGGER_TV_POLARITY, TV_TRIGGER_POLARITY, ViInt32, RW, IIviDigitizerTriggerTV, Polarity, ResolveIviDigitizerTriggerTV, PLAIN, NOTSUP, NOTSUP) \
    ROW(1252303, DIGITIZER_TRIGGER_TV_SIGNAL_FORMAT, TV_TRIGGER_SIGNAL_FORMAT, ViInt32, RW, IIviDigitizerTriggerTV, SignalFormat, ResolveIviDigitizerTriggerTV, PLAIN, NOTSUP, NOTSUP) \
    ROW(1252400, DIGITIZER_TRIGGER_WIDTH_CONDITION, WIDTH_TRIGGER_CONDITION, ViInt32, RW, IIviDigitizerTriggerWidth, Condition, ResolveIviDigitizerTriggerWidth, PLAIN, NOTSUP, NOTSUP) \
    ROW(1252401, DIGITIZER_TRIGGER_WIDTH_THRESHOLD_HIGH, WIDTH_TRIGGER_HIGH_THRESHOLD, ViReal64, RW, IIviDigitizerTriggerWidth, ThresholdHigh, ResolveIviDigitizerTriggerWidth, PLAIN, NOTSUP, NOTSUP) \
    ROW(1252402, DIGITIZER_TRIGGER_WIDTH_THRESHOLD_LOW, WIDTH_TRIGGER_LOW_THRESHOLD, ViReal64, RW, IIviDigitizerTriggerWidth, ThresholdLow, ResolveIviDigitizerTriggerWidth, PLAIN, NOTSUP, NOTSUP) \
    ROW(1252403, DIGITIZER_TRIGGER_WIDTH_POLARITY, WIDTH_TRIGGER_POLARITY, ViInt32, RW, IIviDigitizerTriggerWidth, Polarity, ResolveIviDigitizerTriggerWidth, PLAIN, NOTSUP, NOTSUP) \
    ROW(1252500, DIGITIZER_TRIGGER_WINDOW_CONDITION, WINDOW_TRIGGER_CONDITION, ViInt32, RW, IIviDigitizerTriggerWindow, Condition, ResolveIviDigitizerTriggerWindow, PLAIN, NOTSUP, NOTSUP) \
    ROW(1252501, DIGITIZER_TRIGGER_WINDOW_THRESHOLD_HIGH, WINDOW_TRIGGER_HIGH_THRESHOLD, ViReal64, RW, IIviDigitizerTriggerWindow, ThresholdHigh, ResolveIviDigitizerTriggerWindow, PLAIN, NOTSUP, NOTSUP) \
    ROW(1252502, DIGITIZER_TRIGGER_WINDOW_THRESHOLD_LOW, WINDOW_TRIGGER_LOW_THRESHOLD, ViReal64, RW, IIviDigitizerTriggerWindow, ThresholdLow, ResolveIviDigitizerTriggerWindow, PLAIN, NOTSUP, NOTSUP)

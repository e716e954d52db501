#pragma once

// IVI-C attributes of start, platform, temperature, time, self-test and storage devices, in id order.
// ROW(id, name, ivi, type, access, interface, property, reach, kind, read, write): see AttributeRows.h.

#define HALQ_IVIC_ATTR_System(ROW) \
    ROW(1150035, START_SOURCE, , ViString, RW, IHalqDsaStart, Source, QueryHalqDsaStart, PLAIN, OK, OK) \
    ROW(1150036, START_LIST_OF_SOURCES, , ViString, R, IHalqDsaStart, ListOfSources, QueryHalqDsaStart, PLAIN, OK, NONE) \
    ROW(1150222, PLATFORM_SERIAL_NUMBER, , ViString, R, IHalqDsaPlatform, SerialNumber, QueryHalqDsaPlatform, PLAIN, OK, NONE) \
    ROW(1150223, PLATFORM_TEMPERATURE, , ViString, R, IHalqDsaPlatform, Temperature, QueryHalqDsaPlatform, PLAIN, OK, NONE) \
    ROW(1150237, TEMPERATURE_BOARD_TEMPERATURE, , ViReal64, R, IHalqDsaTemperature, BoardTemperature, QueryHalqDsaTemperature, PLAIN, REFUSED(0xBFFA51BA), NONE) \
    ROW(1150238, DSA_TEMPERATURE_UNITS, , ViInt32, RW, IHalqDsaTemperature, Units, QueryHalqDsaTemperature, PLAIN, OK, OK) \
    ROW(1150252, PLATFORM_INSTRUMENT_FIRMWARE_REVISION, , ViString, R, IHalqDsaPlatform, InstrumentFirmwareRevision, QueryHalqDsaPlatform, PLAIN, OK, NONE) \
    ROW(1150253, PLATFORM_INSTRUMENT_MANUFACTURER, , ViString, R, IHalqDsaPlatform, InstrumentManufacturer, QueryHalqDsaPlatform, PLAIN, OK, NONE) \
    ROW(1150254, PLATFORM_INSTRUMENT_MODEL, , ViString, R, IHalqDsaPlatform, InstrumentModel, QueryHalqDsaPlatform, PLAIN, OK, NONE) \
    ROW(1150256, TIME_IS_SYNCHRONIZED, , ViBoolean, R, IHalqDsaTime, IsSynchronized, QueryHalqDsaTime, PLAIN, OK, NONE) \
    ROW(1150270, SELF_TEST_REPORT, , ViString, R, IHalqDsaSelfTest, Report, QueryHalqDsaSelfTest, PLAIN, OK, NONE) \
    ROW(1150296, TIME_IS_MASTER, , ViBoolean, R, IHalqDsaTime, IsMaster, QueryHalqDsaTime, PLAIN, OK, NONE) \
    ROW(1150297, DEVICE_ENABLED, , ViBoolean, RW, IHalqDsaDevice, Enabled, ResolveHalqDsaDevice, PLAIN, OK, OK) \
    ROW(1150298, DEVICE_INFO, , ViString, R, IHalqDsaDevice, Info, ResolveHalqDsaDevice, PLAIN, OK, NONE) \
    ROW(1150299, DEVICE_NUM_SAVED_RECORDS, , ViInt64, R, IHalqDsaDevice, NumSavedRecords, ResolveHalqDsaDevice, PLAIN, OK, NONE) \
    ROW(1150300, DEVICE_FILENAME, , ViString, RW, IHalqDsaDevice, Filename, ResolveHalqDsaDevice, PLAIN, OK, OK) \
    ROW(1150301, DEVICE_FILE_COUNT, , ViInt32, RW, IHalqDsaDevice, FileCount, ResolveHalqDsaDevice, PLAIN, OK, OK) \
    ROW(1150302, DEVICE_FILE_MAX_RECORDS, , ViInt32, RW, IHalqDsaDevice, FileMaxRecords, ResolveHalqDsaDevice, PLAIN, OK, OK) \
    ROW(1150303, DEVICE_FILE_ROTATE, , ViBoolean, RW, IHalqDsaDevice, FileRotate, ResolveHalqDsaDevice, PLAIN, OK, OK) \
    ROW(1150304, STORAGE_DEVICES_COUNT, , ViInt32, R, IHalqDsaStorageDevices, Count, QueryHalqDsaStorageDevices, PLAIN, OK, NONE) \
    ROW(1150310, DEVICE_FILE_FORMAT, , ViString, RW, IHalqDsaDevice, FileFormat, ResolveHalqDsaDevice, PLAIN, OK, OK)

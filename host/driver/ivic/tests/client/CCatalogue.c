/* A C client of the installed driver's catalogue on the simulator: an LXI collection's refused Add,
   a measurement read whose channel buffer is too short, a streaming-memory read through COM and
   the direct read of the next record (the elements written reported, a negative size refused with
   nothing taken), arbitrary waveform and sequence downloads configured on DAC channel lists, custom
   attributes of a device list, a channel group added and removed, a tach FIFO read refused, a self-test text cut to its buffer and a
   null time output. The second argument is the option text, the third "records" (the measurement
   and memory reads, on digitizers only, whose records every measurement waits for) or "downloads".
   The records are read once over HTTP and once with the data over DDS. Exits 0 when every step answered as expected, and names each step that did not. */
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "HalqDsa.h"

#define DATA_ROOM 100000
#define TIME_ROOM 1000
#define SENTINEL 12345.5

static int failures = 0;

static void Expect(int condition, const char* step, ViStatus status)
{
    if (!condition) {
        fprintf(stderr, "%s: unexpected status 0x%08lX\n", step, (unsigned long)(ViUInt32)status);
        ++failures;
    }
}

static void ExpectError(ViSession vi, ViStatus expected, const char* text, const char* step)
{
    ViStatus code = 0;
    ViChar recorded[512];
    recorded[0] = '\0';
    HalqDsa_GetError(vi, &code, sizeof recorded, recorded);
    if (code != expected || (text != NULL && strcmp(recorded, text) != 0)) {
        fprintf(stderr, "%s: recorded 0x%08lX \"%s\"\n", step, (unsigned long)(ViUInt32)code, recorded);
        ++failures;
    }
}

static ViReal64 data[DATA_ROOM], seconds[TIME_ROOM], fractions[TIME_ROOM];
static ViChar channels[4096], additional[1 << 16];

static void Fill(void)
{
    int i;
    for (i = 0; i < DATA_ROOM; ++i)
        data[i] = SENTINEL;
    for (i = 0; i < TIME_ROOM; ++i)
        seconds[i] = fractions[i] = SENTINEL;
}

static void Measure(ViSession vi, const char* step)
{
    ViStatus status = HalqDsa_InitiateMeasurement(vi);
    Expect(status == VI_SUCCESS, step, status);
    status = HalqDsa_WaitForMeasurementComplete(vi, 10000);
    Expect(status == VI_SUCCESS, step, status);
}

int main(int argc, char** argv)
{
    ViSession vi = VI_NULL;
    ViStatus status;
    ViInt32 actual = -7, dataActual = -7, secondsActual = -7, fractionsActual = -7;
    ViInt32 comData = 0, comRecords = 0, needed = 0;
    ViChar comChannels[4096];
    time_t deadline;

    if (argc != 4 || (strcmp(argv[3], "records") != 0 && strcmp(argv[3], "downloads") != 0)) {
        fprintf(stderr, "usage: %s RESOURCE OPTIONS records|downloads\n", argv[0]);
        return 2;
    }
    status = HalqDsa_InitWithOptions(argv[1], VI_FALSE, VI_TRUE, argv[2], &vi);
    Expect(status >= 0 && vi != VI_NULL, "InitWithOptions on the simulator", status);
    if (vi == VI_NULL) {
        ExpectError(VI_NULL, 0, NULL, "InitWithOptions's failure");
        return 1;
    }

    /* The LXI collections have fixed members: Add is refused by the driver, its text kept. */
    status = HalqDsa_IviLxiSync_AddArmAlarm(vi, "Alarm9");
    Expect(status == (ViStatus)0xBFFA0011UL, "IviLxiSync_AddArmAlarm", status);
    ExpectError(vi, (ViStatus)0xBFFA0011UL, "HalqDsa: Does not support this class-compliant feature: method 'Add'.",
                "IviLxiSync_AddArmAlarm's text");

    if (strcmp(argv[3], "records") == 0) {
        /* One record of 256 samples per channel; a channel buffer of 4 bytes cuts the names, and every
           array is still copied. */
        status = HalqDsa_ConfigureMeasurementSampling(vi, 256, 25600.0, VI_FALSE);
        Expect(status == VI_SUCCESS, "ConfigureMeasurementSampling", status);
        status = HalqDsa_InitiateMeasurement(vi);
        Expect(status == VI_SUCCESS, "InitiateMeasurement", status);
        Fill();
        status = HalqDsa_ReadMeasurement(vi, 10000, 1, &actual, 4, channels, DATA_ROOM, data, &dataActual, TIME_ROOM,
                                         seconds, &secondsActual, TIME_ROOM, fractions, &fractionsActual,
                                         sizeof additional, additional);
        needed = status;
        if (status < 0)
            ExpectError(vi, 0, NULL, "ReadMeasurement's failure");
        Expect(status > 4 && actual == 1 && strlen(channels) == 3, "ReadMeasurement with a short channel buffer", status);
        Expect(dataActual > 0 && dataActual % 256 == 0 && secondsActual == dataActual / 256 &&
                   fractionsActual == secondsActual && data[dataActual - 1] != SENTINEL && data[dataActual] == SENTINEL,
               "ReadMeasurement's arrays", status);

        /* Streaming to memory: the COM read of one record, then the direct read of the next. */
        status = HalqDsa_EnableStreaming(vi);
        Expect(status == VI_SUCCESS, "EnableStreaming", status);
        Measure(vi, "first streamed measurement");
        deadline = time(NULL) + 20;
        do {
            status = HalqDsa_MemoryRead(vi, 1, &actual, sizeof comChannels, comChannels, DATA_ROOM, data, &comData,
                                        TIME_ROOM, seconds, &secondsActual, TIME_ROOM, fractions, &fractionsActual,
                                        sizeof additional, additional);
        } while (status == VI_SUCCESS && actual == 0 && time(NULL) < deadline);
        comRecords = actual;
        Expect(status == VI_SUCCESS && comRecords == 1 && comData > 0 && (ViInt32)strlen(comChannels) + 1 == needed,
               "MemoryRead", status);

        Measure(vi, "second streamed measurement");
        Fill();
        actual = dataActual = secondsActual = fractionsActual = -7;
        status = HalqDsa_MemoryReadEx(vi, 1, &actual, sizeof channels, channels, -1, data, &dataActual, TIME_ROOM,
                                      seconds, &secondsActual, TIME_ROOM, fractions, &fractionsActual, sizeof additional,
                                      additional);
        Expect(status == (ViStatus)0xBFFA0010UL && actual == -7 && dataActual == -7 && data[0] == SENTINEL,
               "MemoryReadEx with a negative size", status);
        ExpectError(vi, (ViStatus)0xBFFA0010UL, "HalqDsa: Invalid value (-1) for method MemoryReadEx, parameter DataArraySize.",
                    "MemoryReadEx's refusal text");

        deadline = time(NULL) + 20;
        do {
            status = HalqDsa_MemoryReadEx(vi, 1, &actual, sizeof channels, channels, DATA_ROOM, data, &dataActual,
                                          TIME_ROOM, seconds, &secondsActual, TIME_ROOM, fractions, &fractionsActual,
                                          sizeof additional, additional);
        } while (status == VI_SUCCESS && actual == 0 && time(NULL) < deadline);
        Expect(status == VI_SUCCESS && actual == 1 && strcmp(channels, comChannels) == 0, "MemoryReadEx", status);
        /* What was written, not the capacities: the same counts as the COM read of a record alike. */
        Expect(dataActual == comData && secondsActual == dataActual / 256 && fractionsActual == secondsActual &&
                   data[dataActual - 1] != SENTINEL && data[dataActual] == SENTINEL && seconds[secondsActual] == SENTINEL,
               "MemoryReadEx's actual sizes", status);
        status = HalqDsa_DisableStreaming(vi);
        Expect(status == VI_SUCCESS, "DisableStreaming", status);
    }

    if (strcmp(argv[3], "downloads") == 0) {
        /* Downloads: a waveform, a sequence of it, both cleared again. */
        {
            ViReal64 samples[4] = {0.0, 0.5, 1.0, 0.5};
            ViInt32 waveform = 0, sequence = 0, handles[1], loops[1] = {3};
            status = HalqDsa_DacArbitraryWaveformCreate(vi, 4, samples, &waveform);
            Expect(status == VI_SUCCESS && waveform != 0, "DacArbitraryWaveformCreate", status);
            handles[0] = waveform;
            status = HalqDsa_DacArbitrarySequenceCreate(vi, 1, handles, 1, loops, &sequence);
            Expect(status == VI_SUCCESS && sequence != 0, "DacArbitrarySequenceCreate", status);
            status = HalqDsa_DacChannelConfigure(vi, "201!DAC1,201!DAC2", VI_TRUE, 0, 0, 50.0, 0.0);
            Expect(status == VI_SUCCESS, "DacChannelConfigure on a list", status);
            status = HalqDsa_DacChannelStandardWavefornConfigure(vi, "201!DAC1", 0, 1.0, 0.0, 100.0, 0.0, 0);
            Expect(status == VI_SUCCESS, "DacChannelStandardWavefornConfigure", status);
            status = HalqDsa_DacChannelArbitraryConfigureWaveform(vi, "201!DAC1", waveform, 1.0, 0.0);
            Expect(status == VI_SUCCESS, "DacChannelArbitraryConfigureWaveform", status);
            status = HalqDsa_DacChannelArbitraryConfigureSequence(vi, "201!DAC2", sequence, 0.5, 0.0);
            Expect(status == VI_SUCCESS, "DacChannelArbitraryConfigureSequence", status);
            {
                ViInt32 arbitrary = -7;
                status = HalqDsa_DacChannelArbitraryGetStatus(vi, "201!DAC1,201!DAC2", -1, &arbitrary);
                Expect(status == VI_SUCCESS && arbitrary != -7, "DacChannelArbitraryGetStatus on a list", status);
            }
            status = HalqDsa_DacArbitrarySequenceClear(vi, sequence);
            Expect(status == VI_SUCCESS, "DacArbitrarySequenceClear", status);
            status = HalqDsa_DacArbitraryWaveformClear(vi, waveform);
            Expect(status == VI_SUCCESS, "DacArbitraryWaveformClear", status);
        }
    }

    if (strcmp(argv[3], "downloads") == 0) {
        /* A custom attribute on each of two devices; a list reads the first device's only. */
        ViChar attributes[256];
        status = HalqDsa_StorageDeviceSetCustomAttribute(vi, "101!SD0", "site", "north");
        Expect(status == VI_SUCCESS, "StorageDeviceSetCustomAttribute on the first device", status);
        status = HalqDsa_StorageDeviceSetCustomAttribute(vi, "101!usb0", "site", "south");
        Expect(status == VI_SUCCESS, "StorageDeviceSetCustomAttribute on the second device", status);
        status = HalqDsa_StorageDeviceGetCustomAttributes(vi, "101!SD0,101!usb0", sizeof attributes, attributes);
        Expect(status == VI_SUCCESS && strstr(attributes, "north") != NULL && strstr(attributes, "south") == NULL,
               "StorageDeviceGetCustomAttributes on a list", status);

        /* A channel group: added, then removed by name, then all removed. */
        status = HalqDsa_AddChannelGroup(vi, "Pair", "101!CH1,101!CH2");
        Expect(status == VI_SUCCESS, "AddChannelGroup", status);
        status = HalqDsa_RemoveChannelGroup(vi, "Pair");
        Expect(status == VI_SUCCESS, "RemoveChannelGroup", status);
        status = HalqDsa_RemoveChannelGroup(vi, "Pair");
        Expect(status < 0, "RemoveChannelGroup of a group no longer there", status);
        status = HalqDsa_RemoveAllChannelGroups(vi);
        Expect(status == VI_SUCCESS, "RemoveAllChannelGroups", status);

        /* A tach FIFO read of a channel that does not stream: refused, nothing written. */
        {
            ViInt32 counts = -7, secondsCount = -7, fractionsCount = -7;
            status = HalqDsa_TachChannelReadFIFO(vi, "201!TACH1", 100, 4, &counts, TIME_ROOM, seconds, &secondsCount,
                                                 TIME_ROOM, fractions, &fractionsCount);
            Expect(status == (ViStatus)0xBFFA51A8UL && counts == -7 && secondsCount == -7 && fractionsCount == -7,
                   "TachChannelReadFIFO without streaming", status);
        }
    }

    /* The self-test text into five bytes: the status stored, the text cut, its size returned. */
    {
        ViInt32 result = -7;
        ViChar message[5] = "xxxx";
        status = HalqDsa_SelfTestInitiate(vi);
        Expect(status == VI_SUCCESS, "SelfTestInitiate", status);
        needed = HalqDsa_SelfTestGetStatus(vi, &result, 0, NULL);
        Expect(needed > 5 && result != -7, "SelfTestGetStatus asking for the size", needed);
        result = -7;
        status = HalqDsa_SelfTestGetStatus(vi, &result, sizeof message, message);
        Expect(status == needed && result != -7 && strlen(message) == 4, "SelfTestGetStatus with a short buffer",
               status);
    }

    {
        ViReal64 whole = -1.0;
        status = HalqDsa_GetSystemTime(vi, &whole, NULL);
        Expect(status == (ViStatus)0xBFFA0058UL && whole == -1.0, "GetSystemTime with a null fraction", status);
        ExpectError(vi, (ViStatus)0xBFFA0058UL, "Parameter TimeFractional is VI_NULL.", "GetSystemTime's text");
    }

    status = HalqDsa_close(vi);
    Expect(status == VI_SUCCESS, "close", status);
    return failures == 0 ? 0 : 1;
}

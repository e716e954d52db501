/* A C client of the installed driver on a simulator whose second analog channel refuses every
   configure and TEDS write, and whose first and third hold settings of their own
   (SecondChannelRefusesWrites.json beside this program): a configure and a TEDS write on a list of
   the three channels each configure the first, end at the second with the refusal's status and
   text, and leave the third as it was, each read back. Exits 0 when every step answered as
   expected, and names each step that did not. */
#include <stdio.h>
#include <string.h>

#include "HalqDsa.h"

#define NET_ERROR ((ViStatus)0xBFFA51A7UL)

static int failures = 0;

static void Expect(int condition, const char* step, ViStatus status)
{
    if (!condition) {
        fprintf(stderr, "%s: unexpected status 0x%08lX\n", step, (unsigned long)(ViUInt32)status);
        ++failures;
    }
}

/* The TEDS words of a channel and their count, with the slot after them left as it was. */
static ViReal64 Range(ViSession vi, const char* channel)
{
    ViReal64 range = -1.0;
    ViStatus status = HalqDsa_GetAttributeViReal64(vi, channel, HALQDSA_ATTR_CHANNEL_RANGE, &range);
    Expect(status == VI_SUCCESS, channel, status);
    return range;
}

/* The refusal the last call returned: its status recorded with the module's answer in the text. */
static void ExpectRefusal(ViSession vi, ViStatus status, const char* step)
{
    ViStatus code = 0;
    ViChar text[512];
    text[0] = '\0';
    Expect(status == NET_ERROR, step, status);
    HalqDsa_GetError(vi, &code, sizeof text, text);
    Expect(code == status && strstr(text, "(403)") != NULL, "the refusal's text", code);
}

static ViInt32 ReadBack(ViSession vi, const char* channel, ViInt16* words)
{
    ViInt32 actual = -7;
    ViStatus status;
    int i;
    for (i = 0; i < 16; ++i)
        words[i] = 0x5555;
    status = HalqDsa_ReadTEDS(vi, channel, 15, words, &actual);
    Expect(status == VI_SUCCESS && actual >= 0 && actual < 15 && words[actual] == 0x5555, channel, status);
    return actual;
}

int main(int argc, char** argv)
{
    ViSession vi = VI_NULL;
    ViStatus status;
    ViInt16 written[4] = {0x12, 0x34, -2, 0x7fff}, read[16];
    const ViInt16 own[3] = {7, -8, 9};
    ViInt32 count;

    if (argc != 2) {
        fprintf(stderr, "usage: %s RESOURCE\n", argv[0]);
        return 2;
    }
    status = HalqDsa_InitWithOptions(argv[1], VI_FALSE, VI_FALSE, "Cache=false", &vi);
    Expect(status >= 0 && vi != VI_NULL, "InitWithOptions on the simulator", status);
    if (vi == VI_NULL)
        return 1;

    status = HalqDsa_ChannelConfigure(vi, "101!CH1,101!CH2,101!CH3", VI_TRUE, 1, 10.0, 1000, 1000);
    ExpectRefusal(vi, status, "ChannelConfigure on three channels");
    Expect(Range(vi, "101!CH1") == 10.0, "the first channel's range", 0);
    Expect(Range(vi, "101!CH3") == 1.0, "the third channel's own range", 0);

    status = HalqDsa_WriteTEDS(vi, "101!CH1,101!CH2,101!CH3", 4, written);
    ExpectRefusal(vi, status, "WriteTEDS on three channels");
    count = ReadBack(vi, "101!CH1", read);
    Expect(count == 4 && memcmp(read, written, sizeof written) == 0, "the first channel's TEDS", count);
    count = ReadBack(vi, "101!CH2", read);
    Expect(count == 0, "the refusing channel's TEDS", count);
    count = ReadBack(vi, "101!CH3", read);
    Expect(count == 3 && memcmp(read, own, sizeof own) == 0, "the third channel's own TEDS", count);

    status = HalqDsa_close(vi);
    Expect(status == VI_SUCCESS, "close", status);
    return failures == 0 ? 0 : 1;
}

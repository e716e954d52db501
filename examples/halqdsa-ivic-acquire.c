/* halqdsa-ivic-acquire: the acquisition of halqdsa-acquire written as a C program against the
   driver's C interface alone (HalqDsa.h, linked with -lHalqDsa): open a session with options,
   enable and configure channels through a selector, set the sample rate, record size and record
   count as attributes, start the measurement, read the records in chunks, then print a summary per
   channel. With --hdf5 the records are streamed instead: the file name and the memory channel list
   are attributes, every packet goes into the file and the records are taken with direct memory
   reads into this program's arrays.

     halqdsa-ivic-acquire [options] [RESOURCE [OPTION-STRING]]

   Run with --help for the options. Exit codes: 0 success, 1 a driver error, 2 a bad command line,
   130 stopped by SIGINT or SIGTERM (after the records read so far are summarised and the file is
   closed; a SIGINT during the stop ends the program at once). */

#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <limits.h>
#include <math.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "HalqDsa.h"

static const char kUsage[] =
    "usage: halqdsa-ivic-acquire [options] [RESOURCE [OPTION-STRING]]\n"
    "  RESOURCE          hosts of the modules, entries joined by \"|\"\n"
    "                    (default \"TCPIP::127.0.0.1:8080::INSTR\", what `halqdsa-sim --port 8080` serves)\n"
    "  OPTION-STRING     the session's option string (default \"Cache=false\")\n"
    "  --records N       records to acquire and read (default 100)\n"
    "  --sample-rate HZ  sample rate of every channel (default: as the modules have it)\n"
    "  --record-size N   samples per record (default: as the modules have it)\n"
    "  --channels LIST   channels to enable, e.g. '101!CH1,201!CH3' (quoted: an interactive\n"
    "                    shell expands \"!\"; default: every channel)\n"
    "  --hdf5 FILE       also stream every packet of the acquisition into this HDF5 file\n"
    "  --help            this text\n";

/* Warnings start here; a smaller positive status is the size a text output needed. */
#define FIRST_WARNING ((ViStatus)0x3FFA0000L)

struct Settings {
    const char* resource;
    const char* options;
    ViInt32 records;
    ViReal64 sampleRate; /* 0: keep */
    ViInt64 recordSize;  /* 0: keep */
    const char* channels; /* NULL: every channel */
    const char* hdf5;     /* NULL: no file */
};

/* ---- Command line ---- */

static int UsageError(const char* format, ...)
{
    va_list arguments;
    fputs("halqdsa-ivic-acquire: ", stderr);
    va_start(arguments, format);
    vfprintf(stderr, format, arguments);
    va_end(arguments);
    fprintf(stderr, "\n%s", kUsage);
    return 2;
}

static int ParseInteger(const char* option, const char* value, long long low, long long high, long long* out)
{
    char* end = NULL;
    long long parsed;
    errno = 0;
    parsed = strtoll(value, &end, 10);
    if (*value == '\0' || *end != '\0' || errno != 0 || parsed < low || parsed > high)
        return UsageError("%s takes a whole number from %lld to %lld", option, low, high);
    *out = parsed;
    return 0;
}

static int ParsePositiveReal(const char* option, const char* value, double* out)
{
    char* end = NULL;
    const double parsed = strtod(value, &end);
    /* NaN fails the comparison; infinity is refused by name. */
    if (*value == '\0' || *end != '\0' || !(parsed > 0) || parsed > 1.7976931348623157e308)
        return UsageError("%s takes a positive number", option);
    *out = parsed;
    return 0;
}

/* True when the list names at least one channel (empty entries between commas are skipped). */
static int HasName(const char* list)
{
    for (; *list != '\0'; ++list)
        if (*list != ',')
            return 1;
    return 0;
}

/* Fills the settings; 0 to go on, 2 for a bad command line, -1 when the help was printed. */
static int ParseCommandLine(int argc, char** argv, struct Settings* settings)
{
    static const char* const kValueOptions[] = {"--records", "--sample-rate", "--record-size", "--channels", "--hdf5"};
    const char* positional[3] = {NULL, NULL, NULL};
    int positionals = 0;
    int i;
    size_t k;
    for (i = 1; i < argc; ++i) {
        const char* option = argv[i];
        const char* value;
        int known = 0;
        if (strcmp(option, "--help") == 0 || strcmp(option, "-h") == 0) {
            fputs(kUsage, stdout);
            return -1;
        }
        if (strncmp(option, "--", 2) != 0) {
            if (positionals < 3)
                positional[positionals] = option;
            ++positionals;
            continue;
        }
        for (k = 0; k < sizeof kValueOptions / sizeof kValueOptions[0]; ++k)
            known |= strcmp(option, kValueOptions[k]) == 0;
        if (!known)
            return UsageError("unknown option %s", option);
        if (i + 1 >= argc)
            return UsageError("%s needs a value", option);
        value = argv[++i];
        if (strcmp(option, "--records") == 0) {
            long long records = 0;
            if (ParseInteger(option, value, 1, INT_MAX, &records) != 0)
                return 2;
            settings->records = (ViInt32)records;
        } else if (strcmp(option, "--sample-rate") == 0) {
            if (ParsePositiveReal(option, value, &settings->sampleRate) != 0)
                return 2;
        } else if (strcmp(option, "--record-size") == 0) {
            long long size = 0;
            if (ParseInteger(option, value, 1, INT_MAX, &size) != 0)
                return 2;
            settings->recordSize = size;
        } else if (strcmp(option, "--channels") == 0) {
            if (!HasName(value))
                return UsageError("--channels needs at least one channel name");
            settings->channels = value;
        } else {
            if (*value == '\0')
                return UsageError("--hdf5 needs a file name");
            settings->hdf5 = value;
        }
    }
    if (positionals > 2)
        return UsageError("unexpected argument %s", positional[2]);
    if (positionals > 0)
        settings->resource = positional[0];
    if (positionals > 1)
        settings->options = positional[1];
    return 0;
}

/* ---- Stop signals ---- */

static pthread_mutex_t stopLock = PTHREAD_MUTEX_INITIALIZER;
static int stopRequested = 0;

static int Interrupted(void)
{
    int stopped;
    pthread_mutex_lock(&stopLock);
    stopped = stopRequested;
    pthread_mutex_unlock(&stopLock);
    return stopped;
}

/* A second Ctrl-C: what stdout holds is written if no other thread is printing, then the program
   ends without its summary. */
static void QuitAtOnce(void)
{
    if (ftrylockfile(stdout) == 0) {
        fflush(stdout);
        funlockfile(stdout);
    }
    _exit(130);
}

static void* WatchStops(void* argument)
{
    const sigset_t* stops = (const sigset_t*)argument;
    static const char kStopping[] = "\nhalqdsa-ivic-acquire: stopping (Ctrl-C again to quit at once)\n";
    int stopping = 0;
    for (;;) {
        int signal = 0;
        ssize_t written;
        if (sigwait(stops, &signal) != 0)
            continue;
        if (stopping) {
            if (signal == SIGINT)
                QuitAtOnce();
            continue;
        }
        /* The notice comes before the main thread can see the stop, which goes on without it too. */
        written = write(STDERR_FILENO, kStopping, sizeof kStopping - 1);
        (void)written;
        stopping = 1;
        pthread_mutex_lock(&stopLock);
        stopRequested = 1;
        pthread_mutex_unlock(&stopLock);
    }
    return NULL;
}

/* SIGINT and SIGTERM are blocked in every thread (the driver's threads, started by the session,
   inherit the mask) and taken by one thread with sigwait, so that the stop runs as ordinary code
   in the main thread: aborting the measurement and closing the file are no work for a handler.
   Only a SIGINT once the stop is under way ends the program at once. A SIGTERM, however often it
   comes, asks for the orderly stop: one request often arrives twice (timeout(1) and a kill of the
   process group send it to the program and again to its group), and a supervisor that will not
   wait sends SIGKILL. */
static void WatchStopSignals(void)
{
    static sigset_t stops;
    pthread_t watcher;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, NULL);
    if (pthread_create(&watcher, NULL, WatchStops, &stops) == 0)
        pthread_detach(watcher);
}

/* ---- Driver errors ---- */

/* Prints a failed call's status with the session's description of it, which names what failed,
   and the status's own text where the description does not hold it already. Returns 1, the exit
   code. */
static int DriverError(ViSession vi, const char* step, ViStatus status)
{
    ViStatus recorded = 0;
    ViChar description[1024] = "";
    ViChar standard[256] = "";
    HalqDsa_GetError(vi, &recorded, (ViInt32)sizeof description, description);
    HalqDsa_error_message(vi, status, standard);
    if (description[0] == '\0' || strstr(description, standard) != NULL)
        fprintf(stderr, "halqdsa-ivic-acquire: %s: error 0x%08lX: %s\n", step, (unsigned long)(ViUInt32)status,
                description[0] != '\0' ? description : standard);
    else
        fprintf(stderr, "halqdsa-ivic-acquire: %s: error 0x%08lX (%s) %s\n", step, (unsigned long)(ViUInt32)status,
                standard, description);
    return 1;
}

static int OutOfMemory(const char* step)
{
    fprintf(stderr, "halqdsa-ivic-acquire: %s: out of memory\n", step);
    return 1;
}

/* A warning is reported and the acquisition goes on. */
static void Warning(ViSession vi, const char* step, ViStatus status)
{
    ViStatus recorded = 0;
    ViChar description[1024] = "";
    HalqDsa_GetError(vi, &recorded, (ViInt32)sizeof description, description);
    if (description[0] == '\0')
        HalqDsa_error_message(vi, status, description);
    fprintf(stderr, "halqdsa-ivic-acquire: %s: warning 0x%08lX: %s\n", step, (unsigned long)(ViUInt32)status,
            description);
}

/* Prints what the driver queued meanwhile (a short read's warning, thread errors), also after a
   failed call, whose cause may be queued rather than returned. */
static void PrintQueuedErrors(ViSession vi)
{
    int i;
    for (i = 0; i < 100; ++i) {
        ViInt32 code = 0;
        ViChar message[256] = "";
        const ViStatus status = HalqDsa_error_query(vi, &code, message);
        if (status < 0) {
            fprintf(stderr, "halqdsa-ivic-acquire: error queue unreadable, 0x%08lX\n", (unsigned long)(ViUInt32)status);
            return;
        }
        if (code == 0)
            return;
        fprintf(stderr, "halqdsa-ivic-acquire: queued 0x%08lX %s\n", (unsigned long)(ViUInt32)code, message);
    }
}

/* ---- Channel names ---- */

struct Names {
    char** items;
    ViInt32 count;
    size_t longest;
};

static void FreeNames(struct Names* names)
{
    ViInt32 i;
    for (i = 0; i < names->count; ++i)
        free(names->items[i]);
    free(names->items);
    names->items = NULL;
    names->count = 0;
}

/* The session's channel names, in its order; 0, or 1 with the failure printed. Each name is asked
   for its size first: a text output given no room returns the size it needs, NUL included. */
static int ChannelNames(ViSession vi, struct Names* names)
{
    ViInt32 count = 0;
    ViInt32 i;
    ViStatus status = HalqDsa_GetAttributeViInt32(vi, "", HALQDSA_ATTR_DIGITIZER_CHANNELS_COUNT, &count);
    if (status < 0)
        return DriverError(vi, "channel count", status);
    names->items = (char**)calloc(count > 0 ? (size_t)count : 1, sizeof(char*));
    if (names->items == NULL)
        return OutOfMemory("channel names");
    for (i = 1; i <= count; ++i) {
        const ViStatus needed = HalqDsa_GetChannelName(vi, i, 0, NULL);
        char* name;
        if (needed < 0)
            return DriverError(vi, "channel name", needed);
        name = (char*)malloc(needed > 0 ? (size_t)needed : 1);
        if (name == NULL)
            return OutOfMemory("channel names");
        names->items[names->count++] = name;
        status = HalqDsa_GetChannelName(vi, i, needed > 0 ? needed : 1, name);
        if (status < 0)
            return DriverError(vi, "channel name", status);
        if (strlen(name) > names->longest)
            names->longest = strlen(name);
    }
    return 0;
}

static void PrintJoined(FILE* out, const struct Names* names)
{
    ViInt32 i;
    for (i = 0; i < names->count; ++i)
        fprintf(out, "%s%s", i == 0 ? "" : ",", names->items[i]);
}

/* The --channels list without empty entries, as one selector; the caller frees it. */
static char* CleanList(const char* list)
{
    char* clean = (char*)malloc(strlen(list) + 1);
    char* out = clean;
    const char* at = list;
    if (clean == NULL)
        return NULL;
    while (*at != '\0') {
        const char* comma = strchr(at, ',');
        const size_t length = comma != NULL ? (size_t)(comma - at) : strlen(at);
        if (length > 0) {
            if (out != clean)
                *out++ = ',';
            memcpy(out, at, length);
            out += length;
        }
        at += length + (comma != NULL ? 1 : 0);
    }
    *out = '\0';
    return clean;
}

/* Selects the channels: every one without a list, else only those named, configured at once
   through the list as a selector. Each name is first read on its own, so that a name the session
   refuses is reported with the names it has, which the driver's own text does not list. */
static ViStatus EnableChannels(ViSession vi, const char* selector, const struct Names* all, int* reported)
{
    ViStatus status;
    *reported = 0;
    if (selector == NULL)
        return HalqDsa_ChannelConfigure(vi, "ALL", VI_TRUE, HALQDSA_VAL_COUPLING_DC, 10.0,
                                        HALQDSA_VAL_CHANNEL_MODE_DIFFERENTIAL, HALQDSA_VAL_CHANNEL_FUNCTION_VOLTAGE);
    {
        const char* at = selector;
        while (*at != '\0') {
            char name[256];
            const char* comma = strchr(at, ',');
            const size_t length = comma != NULL ? (size_t)(comma - at) : strlen(at);
            ViBoolean enabled = VI_FALSE;
            if (length >= sizeof name)
                return HalqDsa_GetAttributeViBoolean(vi, at, HALQDSA_ATTR_DSA_CHANNEL_ENABLED, &enabled);
            memcpy(name, at, length);
            name[length] = '\0';
            status = HalqDsa_GetAttributeViBoolean(vi, name, HALQDSA_ATTR_DSA_CHANNEL_ENABLED, &enabled);
            if (status < 0) {
                ViStatus recorded = 0;
                ViChar description[1024] = "";
                HalqDsa_GetError(vi, &recorded, (ViInt32)sizeof description, description);
                fprintf(stderr, "halqdsa-ivic-acquire: --channels: no channel \"%s\" (0x%08lX: %s); the channels are ",
                        name, (unsigned long)(ViUInt32)status, description);
                PrintJoined(stderr, all);
                fputc('\n', stderr);
                *reported = 1;
                return status;
            }
            at += length + (comma != NULL ? 1 : 0);
        }
    }
    /* A write takes a list or a range: every item gets the value. */
    status = HalqDsa_SetAttributeViBoolean(vi, "ALL", HALQDSA_ATTR_DSA_CHANNEL_ENABLED, VI_FALSE);
    if (status != VI_SUCCESS)
        return status;
    return HalqDsa_ChannelConfigure(vi, selector, VI_TRUE, HALQDSA_VAL_COUPLING_DC, 10.0,
                                    HALQDSA_VAL_CHANNEL_MODE_DIFFERENTIAL, HALQDSA_VAL_CHANNEL_FUNCTION_VOLTAGE);
}

/* ---- Summary ---- */

struct ChannelSummary {
    char name[256];
    unsigned long long samples;
    double min;
    double max;
    double sumOfSquares;
    double firstSeconds;
    double firstFraction;
};

struct Summaries {
    struct ChannelSummary* items;
    size_t count;
    size_t room;
};

static struct ChannelSummary* FindOrAdd(struct Summaries* summaries, const char* name, size_t length)
{
    size_t i;
    struct ChannelSummary* added;
    if (length >= sizeof summaries->items[0].name)
        length = sizeof summaries->items[0].name - 1;
    for (i = 0; i < summaries->count; ++i)
        if (strlen(summaries->items[i].name) == length && strncmp(summaries->items[i].name, name, length) == 0)
            return &summaries->items[i];
    if (summaries->count == summaries->room) {
        const size_t room = summaries->room ? 2 * summaries->room : 16;
        struct ChannelSummary* grown =
            (struct ChannelSummary*)realloc(summaries->items, room * sizeof(struct ChannelSummary));
        if (grown == NULL)
            return NULL;
        summaries->items = grown;
        summaries->room = room;
    }
    added = &summaries->items[summaries->count++];
    memset(added, 0, sizeof *added);
    memcpy(added->name, name, length);
    added->min = HUGE_VAL;
    added->max = -HUGE_VAL;
    return added;
}

/* Folds one read's outputs into the per-channel figures. The data holds one run of samples per
   data packet, packets in the order of the names and time stamps. 0, or -1 with the reason
   printed when the outputs are not whole packets. */
static int Accumulate(const char* names, const ViReal64* data, ViInt32 dataCount, const ViReal64* seconds,
                      const ViReal64* fractions, ViInt32 timeCount, struct Summaries* summaries)
{
    size_t packets = 0;
    size_t perPacket;
    size_t p = 0;
    const char* at;
    for (at = names; *at != '\0'; ++at)
        packets += *at != ',' && (at == names || at[-1] == ',');
    if (packets == 0 || dataCount % (ViInt32)packets != 0 || (size_t)timeCount < packets) {
        fprintf(stderr, "halqdsa-ivic-acquire: the read returned %ld samples for %lu packets: no whole packets\n",
                (long)dataCount, (unsigned long)packets);
        return -1;
    }
    perPacket = (size_t)dataCount / packets;
    at = names;
    while (*at != '\0') {
        const char* comma = strchr(at, ',');
        const size_t length = comma != NULL ? (size_t)(comma - at) : strlen(at);
        if (length > 0) {
            struct ChannelSummary* s = FindOrAdd(summaries, at, length);
            const ViReal64* sample = data + p * perPacket;
            size_t i;
            if (s == NULL) {
                fputs("halqdsa-ivic-acquire: out of memory\n", stderr);
                return -1;
            }
            if (s->samples == 0) {
                s->firstSeconds = seconds[p];
                s->firstFraction = fractions[p];
            }
            for (i = 0; i < perPacket; ++i) {
                if (sample[i] < s->min)
                    s->min = sample[i];
                if (sample[i] > s->max)
                    s->max = sample[i];
                s->sumOfSquares += sample[i] * sample[i];
            }
            s->samples += perPacket;
            ++p;
        }
        at += length + (comma != NULL ? 1 : 0);
    }
    return 0;
}

static void PrintSummary(const struct Summaries* summaries)
{
    size_t i;
    printf("%-10s %10s %12s %12s %12s  %s\n", "channel", "samples", "min", "max", "rms", "first timestamp");
    for (i = 0; i < summaries->count; ++i) {
        const struct ChannelSummary* s = &summaries->items[i];
        const double rms = s->samples ? sqrt(s->sumOfSquares / (double)s->samples) : 0;
        printf("%-10s %10llu %12.6f %12.6f %12.6f  %.0f s + %.9f\n", s->name, s->samples, s->min, s->max, rms,
               s->firstSeconds, s->firstFraction);
    }
}

/* ---- Timing ---- */

static double Now(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

static void SleepMilliseconds(long milliseconds)
{
    struct timespec pause;
    pause.tv_sec = milliseconds / 1000;
    pause.tv_nsec = (milliseconds % 1000) * 1000000L;
    nanosleep(&pause, NULL);
}

/* Records per read: about a tenth of the acquisition, so that long reads show progress, at most
   what the cards acquire in a second, so that a stop signal is seen soon, and at least 10 (fewer
   requests per record). */
static ViInt32 ChunkRecords(ViInt32 total, ViInt64 recordSize, ViReal64 sampleRate)
{
    ViInt32 chunk = total / 10;
    if (sampleRate > 0 && recordSize > 0 && sampleRate / (double)recordSize < chunk)
        chunk = (ViInt32)(sampleRate / (double)recordSize);
    if (chunk < 10)
        chunk = 10;
    return chunk < total ? chunk : total;
}

/* The read's time limit for a chunk: four times the time the cards need to acquire it, and at
   least 2 s (the host-side wait on top of that is the driver's). */
static ViInt32 ChunkTimeLimit(ViInt32 records, ViInt64 recordSize, ViReal64 sampleRate)
{
    const double acquire = sampleRate > 0 ? records * (double)recordSize / sampleRate * 1000.0 : 0;
    const double limit = 4 * acquire + 2000;
    return (ViInt32)(limit > 3600000.0 ? 3600000.0 : limit);
}

/* ---- The acquisition ---- */

/* The arrays one read fills: room for a chunk of records of every enabled channel. */
struct Buffers {
    ViChar* names;
    ViInt32 namesRoom;
    ViReal64* data;
    ViInt32 dataRoom;
    ViReal64* seconds;
    ViReal64* fractions;
    ViInt32 timeRoom;
};

static void FreeBuffers(struct Buffers* b)
{
    free(b->names);
    free(b->data);
    free(b->seconds);
    free(b->fractions);
}

/* Sizes the buffers for `chunk` records of at most `packets` packets of `recordSize` samples, with
   one element to spare so that a read returning more than that shows. The chunk is made smaller
   when the samples would not fit a ViInt32 count. 1 when made, 0 when out of memory, -1 when not
   even one record fits an array. */
static int MakeBuffers(struct Buffers* b, ViInt32* chunk, ViInt32 packets, ViInt64 recordSize, size_t longestName)
{
    const double perRecord = (double)packets * (double)(recordSize > 0 ? recordSize : 1);
    if (perRecord + 1 > (double)INT_MAX)
        return -1;
    if ((double)*chunk * perRecord + 1 > (double)INT_MAX)
        *chunk = (ViInt32)(((double)INT_MAX - 1) / perRecord);
    b->dataRoom = (ViInt32)((double)*chunk * perRecord) + 1;
    b->timeRoom = *chunk * packets + 1;
    b->namesRoom = (ViInt32)((size_t)b->timeRoom * (longestName + 1) + 1);
    b->names = (ViChar*)malloc((size_t)b->namesRoom);
    b->data = (ViReal64*)malloc((size_t)b->dataRoom * sizeof(ViReal64));
    b->seconds = (ViReal64*)malloc((size_t)b->timeRoom * sizeof(ViReal64));
    b->fractions = (ViReal64*)malloc((size_t)b->timeRoom * sizeof(ViReal64));
    return b->names != NULL && b->data != NULL && b->seconds != NULL && b->fractions != NULL;
}

/* One read: ReadMeasurement waits for the records; MemoryReadEx takes what has arrived. The
   additional-data text is not wanted: it is given no room, so a positive status below the
   warnings is its size, and no fault. Returns the status; the counts are in the outputs. */
static ViStatus Take(ViSession vi, int streaming, ViInt32 timeLimit, ViInt32 ask, struct Buffers* b, ViInt32* actual,
                     ViInt32* dataCount, ViInt32* timeCount)
{
    ViInt32 fractionCount = 0;
    ViStatus status;
    *actual = 0;
    if (!streaming)
        status = HalqDsa_ReadMeasurement(vi, timeLimit, ask, actual, b->namesRoom, b->names, b->dataRoom, b->data,
                                         dataCount, b->timeRoom, b->seconds, timeCount, b->timeRoom, b->fractions,
                                         &fractionCount, 0, NULL);
    else
        status = HalqDsa_MemoryReadEx(vi, ask, actual, b->namesRoom, b->names, b->dataRoom, b->data, dataCount,
                                      b->timeRoom, b->seconds, timeCount, b->timeRoom, b->fractions, &fractionCount, 0,
                                      NULL);
    if (status >= 0 && fractionCount < *timeCount)
        *timeCount = fractionCount;
    return status;
}

static int Acquire(ViSession vi, const struct Settings* settings)
{
    struct Names names = {NULL, 0, 0};
    struct Summaries summaries = {NULL, 0, 0};
    struct Buffers buffers = {NULL, 0, NULL, 0, NULL, NULL, 0};
    const int streaming = settings->hdf5 != NULL;
    char* selector = NULL;
    ViReal64 sampleRate = 0;
    ViInt64 recordSize = 0;
    ViInt32 chunk, timeLimit;
    int showProgress, rewriteLine, reported = 0, failed = 0, made;
    long long received = 0;
    double started, elapsed;
    ViStatus status;

#define CHECK(step, call)                                                                                              \
    do {                                                                                                               \
        status = (call);                                                                                               \
        if (status < 0) {                                                                                              \
            failed = DriverError(vi, step, status);                                                                    \
            goto done;                                                                                                 \
        }                                                                                                              \
        if (status >= FIRST_WARNING)                                                                                   \
            Warning(vi, step, status);                                                                                 \
    } while (0)

    failed = ChannelNames(vi, &names);
    if (failed)
        goto done;
    if (settings->channels != NULL) {
        selector = CleanList(settings->channels);
        if (selector == NULL) {
            failed = OutOfMemory("--channels");
            goto done;
        }
    }
    status = EnableChannels(vi, selector, &names, &reported);
    if (status < 0) {
        failed = reported ? 1 : DriverError(vi, "channel configuration", status);
        goto done;
    }

    /* Driver-level attributes ignore the selector: "" reaches the one sampling object. */
    if (settings->sampleRate > 0)
        CHECK("sample rate",
              HalqDsa_SetAttributeViReal64(vi, "", HALQDSA_ATTR_MEASUREMENT_SAMPLING_SAMPLE_RATE, settings->sampleRate));
    if (settings->recordSize > 0)
        CHECK("record size",
              HalqDsa_SetAttributeViInt64(vi, "", HALQDSA_ATTR_MEASUREMENT_SAMPLING_RECORD_SIZE, settings->recordSize));
    CHECK("sample rate", HalqDsa_GetAttributeViReal64(vi, "", HALQDSA_ATTR_MEASUREMENT_SAMPLING_SAMPLE_RATE, &sampleRate));
    CHECK("record size", HalqDsa_GetAttributeViInt64(vi, "", HALQDSA_ATTR_MEASUREMENT_SAMPLING_RECORD_SIZE, &recordSize));
    CHECK("record count",
          HalqDsa_SetAttributeViInt64(vi, "", HALQDSA_ATTR_MEASUREMENT_NUM_RECORDS_PER_TRIGGER, settings->records));

    if (streaming) {
        /* Every packet goes to the file; the memory reads take the same channels. */
        CHECK("streaming file", HalqDsa_SetAttributeViString(vi, "", HALQDSA_ATTR_STREAMING_DATA_FILENAME, settings->hdf5));
        if (selector != NULL) {
            CHECK("memory channels",
                  HalqDsa_SetAttributeViString(vi, "", HALQDSA_ATTR_STREAMING_DATA_MEMORY_CHANNEL_LIST, selector));
        } else {
            size_t length = 1;
            char* list;
            char* at;
            ViInt32 i;
            for (i = 0; i < names.count; ++i)
                length += strlen(names.items[i]) + 1;
            list = (char*)malloc(length);
            if (list == NULL) {
                failed = OutOfMemory("memory channels");
                goto done;
            }
            at = list;
            *at = '\0';
            for (i = 0; i < names.count; ++i)
                at += sprintf(at, "%s%s", i == 0 ? "" : ",", names.items[i]);
            status = HalqDsa_SetAttributeViString(vi, "", HALQDSA_ATTR_STREAMING_DATA_MEMORY_CHANNEL_LIST, list);
            free(list);
            if (status < 0) {
                failed = DriverError(vi, "memory channels", status);
                goto done;
            }
        }
        CHECK("EnableStreaming", HalqDsa_EnableStreaming(vi));
    }

    printf("acquiring %ld records of %lld samples at %g Hz from %s\n", (long)settings->records, (long long)recordSize,
           sampleRate, settings->resource);
    chunk = ChunkRecords(settings->records, recordSize, sampleRate);
    /* A record holds a packet of each enabled channel, which are never more than the session's
       channel entries (a group or "ALL" among them). */
    made = MakeBuffers(&buffers, &chunk, names.count, recordSize, names.longest);
    if (made <= 0) {
        if (made < 0)
            fprintf(stderr, "halqdsa-ivic-acquire: a record of %lld samples on %ld channels does not fit a read\n",
                    (long long)recordSize, (long)names.count);
        failed = made < 0 ? 1 : OutOfMemory("buffers for the records");
        goto done;
    }
    timeLimit = ChunkTimeLimit(chunk, recordSize, sampleRate);
    showProgress = chunk < settings->records;
    rewriteLine = isatty(STDOUT_FILENO) != 0;

    started = Now();
    CHECK("InitiateMeasurement", HalqDsa_InitiateMeasurement(vi));
    while (received < settings->records && !Interrupted()) {
        const ViInt32 ask = (ViInt32)(settings->records - received < chunk ? settings->records - received : chunk);
        /* A memory read never waits: take what has arrived until the chunk is in or the chunk's
           time limit has passed without it. */
        ViInt32 actual = 0;
        const double deadline = Now() + timeLimit / 1000.0;
        for (;;) {
            ViInt32 taken = 0, dataCount = 0, timeCount = 0;
            status = Take(vi, streaming, timeLimit, ask - actual, &buffers, &taken, &dataCount, &timeCount);
            if (status < 0) {
                if (showProgress && rewriteLine)
                    fputc('\n', stdout);
                fflush(stdout);
                failed = DriverError(vi, streaming ? "MemoryReadEx" : "ReadMeasurement", status);
                goto stop;
            }
            if (status >= FIRST_WARNING)
                Warning(vi, streaming ? "MemoryReadEx" : "ReadMeasurement", status);
            if (taken > 0) {
                if (dataCount >= buffers.dataRoom) {
                    fprintf(stderr, "halqdsa-ivic-acquire: the read returned more than %ld samples for %ld records\n",
                            (long)(buffers.dataRoom - 1), (long)taken);
                    failed = 1;
                    goto stop;
                }
                if (Accumulate(buffers.names, buffers.data, dataCount, buffers.seconds, buffers.fractions, timeCount,
                               &summaries) != 0) {
                    failed = 1;
                    goto stop;
                }
            }
            actual += taken;
            if (!streaming || actual == ask || Now() >= deadline || Interrupted())
                break;
            if (taken == 0)
                SleepMilliseconds(2);
        }
        received += actual;
        if (showProgress) {
            printf(rewriteLine ? "\r  %lld/%ld records" : "  %lld/%ld records\n", received, (long)settings->records);
            fflush(stdout);
        }
        if (actual < ask && !Interrupted()) {
            if (showProgress && rewriteLine)
                fputc('\n', stdout);
            fflush(stdout);
            fprintf(stderr, "halqdsa-ivic-acquire: the modules sent %ld of %ld records asked\n", (long)actual,
                    (long)ask);
            break;
        }
    }
stop:
    elapsed = Now() - started;
    if (showProgress && rewriteLine && !failed)
        fputc('\n', stdout);
    if (Interrupted())
        printf("interrupted after %lld of %ld records\n", received, (long)settings->records);
    status = HalqDsa_AbortMeasurement(vi);
    if (status < 0)
        failed = DriverError(vi, "AbortMeasurement", status);
    if (streaming) {
        /* The cards have stopped, but their last records may still be on their way, and the file
           takes every record that arrives until streaming is disabled: the count is read once the
           host holds every record the digitizers acquired, so that it is the file's. A record is
           complete only with a packet of every stream, the multi-function cards' included, and the
           abort reaches the cards one after another: a card stopped a record earlier leaves the
           digitizers' last record incomplete for good. So the wait also ends once the count has
           stood still for a while after the cards went idle. */
        ViInt64 acquired = 0, streamed = 0, last = -1;
        const double quiet = sampleRate > 0 && 4.0 * (double)recordSize / sampleRate > 0.5
                                 ? 4.0 * (double)recordSize / sampleRate
                                 : 0.5;
        const double deadline = Now() + timeLimit / 1000.0;
        double moved = Now();
        status = HalqDsa_GetAttributeViInt64(vi, "", HALQDSA_ATTR_MEASUREMENT_NUM_ACQUIRED_RECORDS, &acquired);
        if (status < 0)
            failed = DriverError(vi, "acquired records", status);
        for (;;) {
            double now;
            status = HalqDsa_GetAttributeViInt64(vi, "", HALQDSA_ATTR_STREAMING_DATA_NUM_STREAMED_RECORDS, &streamed);
            if (status < 0) {
                failed = DriverError(vi, "streamed records", status);
                break;
            }
            now = Now();
            if (streamed != last) {
                last = streamed;
                moved = now;
            }
            if (streamed >= acquired || now >= deadline || now - moved >= quiet)
                break;
            SleepMilliseconds(2);
        }
        if (streamed < acquired)
            fprintf(stderr,
                    "halqdsa-ivic-acquire: %lld of the %lld records the digitizers acquired reached the host with "
                    "every stream\n",
                    (long long)streamed, (long long)acquired);
        /* Disabling lets the disk writer finish the queued packets, then closes the file. */
        status = HalqDsa_DisableStreaming(vi);
        if (status < 0)
            failed = DriverError(vi, "DisableStreaming", status);
        printf("HDF5 file %s: %lld streamed records\n", settings->hdf5, (long long)streamed);
    }
    PrintQueuedErrors(vi);
    fflush(stdout);

    PrintSummary(&summaries);
    printf("%lld records in %.3f s: %.1f records/s\n", received, elapsed, elapsed > 0 ? (double)received / elapsed : 0.0);
    if (!failed && !Interrupted() && received != settings->records)
        failed = 1;
    FreeBuffers(&buffers);
    FreeNames(&names);
    free(selector);
    free(summaries.items);
    if (Interrupted())
        return 130;
    return failed;

done:
    PrintQueuedErrors(vi);
    FreeBuffers(&buffers);
    FreeNames(&names);
    free(selector);
    free(summaries.items);
    return failed ? 1 : 0;
#undef CHECK
}

int main(int argc, char** argv)
{
    struct Settings settings = {"TCPIP::127.0.0.1:8080::INSTR", "Cache=false", 100, 0, 0, NULL, NULL};
    ViSession vi = VI_NULL;
    ViStatus status;
    int result = ParseCommandLine(argc, argv, &settings);
    if (result != 0)
        return result < 0 ? 0 : result;
    WatchStopSignals();

    status = HalqDsa_InitWithOptions((ViRsrc)settings.resource, VI_FALSE, VI_FALSE, settings.options, &vi);
    if (status < 0)
        return DriverError(VI_NULL, "InitWithOptions", status);
    if (status >= FIRST_WARNING)
        Warning(vi, "InitWithOptions", status);
    result = Acquire(vi, &settings);
    status = HalqDsa_close(vi);
    if (status < 0 && result == 0)
        result = DriverError(VI_NULL, "close", status);
    return result;
}

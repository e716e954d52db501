/* A C client that opens a session (and with "measure" starts a measurement on it) and then ends as
   a user's program may:
     open        returns from main with the session still open, as a program that forgets to close;
     atexit      closes in an atexit handler registered before the session opened, so the handler
                 runs after the library's own teardown at exit;
     destructor  closes in a destructor function, which runs after every exit handler;
     thread      closes from a thread of its own while main returns;
     exchange    a thread reads a module attribute over and over while main returns, so the
                 process ends with that thread inside a module exchange.
   Exits 0 when every call before main's return succeeded, 1 naming the call that did not; anything
   else came from the library as the process ended. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "HalqDsa.h"

static ViSession session = VI_NULL;

static int Failed(const char* step, ViSession vi, ViStatus status)
{
    ViStatus code = 0;
    ViChar text[1024] = "";
    HalqDsa_GetError(vi, &code, sizeof text, text);
    fprintf(stderr, "%s: 0x%08lX %s\n", step, (unsigned long)(ViUInt32)status, text);
    return 1;
}

static void CloseSession(void)
{
    if (session != VI_NULL)
        HalqDsa_close(session);
}

static int closeInDestructor = 0;

__attribute__((destructor)) static void CloseInDestructor(void)
{
    if (closeInDestructor)
        CloseSession();
}

static void* CloseOnThread(void* unused)
{
    (void)unused;
    CloseSession();
    return NULL;
}

static pthread_mutex_t readLock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t readDone = PTHREAD_COND_INITIALIZER;
static int reads = 0;

/* Reads until a read fails (the session has ended under it); -1 in reads when the first one did. */
static void* ReadOnThread(void* unused)
{
    ViReal64 rate = 0.0;
    int ok = 1;
    (void)unused;
    while (ok) {
        ok = HalqDsa_GetAttributeViReal64(session, "", HALQDSA_ATTR_SAMPLE_RATE, &rate) >= 0;
        pthread_mutex_lock(&readLock);
        reads = ok ? reads + 1 : (reads == 0 ? -1 : reads);
        pthread_cond_signal(&readDone);
        pthread_mutex_unlock(&readLock);
    }
    return NULL;
}

int main(int argc, char** argv)
{
    static const char* const endings[] = {"open", "atexit", "destructor", "thread", "exchange"};
    const char* ending;
    size_t known = 0;
    ViStatus status;
    pthread_t thread;
    if (argc >= 4)
        for (known = 0; known < sizeof endings / sizeof endings[0] && strcmp(argv[3], endings[known]) != 0; ++known)
            ;
    if (argc < 4 || argc > 5 || known == sizeof endings / sizeof endings[0] ||
        (argc == 5 && strcmp(argv[4], "measure") != 0)) {
        fprintf(stderr, "usage: %s RESOURCE OPTIONS open|atexit|destructor|thread|exchange [measure]\n", argv[0]);
        return 2;
    }
    ending = argv[3];
    if (strcmp(ending, "atexit") == 0 && atexit(CloseSession) != 0)
        return Failed("atexit", VI_NULL, 0);
    status = HalqDsa_InitWithOptions(argv[1], VI_FALSE, VI_FALSE, argv[2], &session);
    if (status < 0)
        return Failed("InitWithOptions", VI_NULL, status);
    if (argc == 5) {
        status = HalqDsa_InitiateMeasurement(session);
        if (status < 0)
            return Failed("InitiateMeasurement", session, status);
    }
    if (strcmp(ending, "destructor") == 0)
        closeInDestructor = 1;
    if (strcmp(ending, "thread") == 0 && pthread_create(&thread, NULL, CloseOnThread, NULL) != 0)
        return Failed("pthread_create", session, 0);
    if (strcmp(ending, "exchange") == 0) {
        int first;
        if (pthread_create(&thread, NULL, ReadOnThread, NULL) != 0)
            return Failed("pthread_create", session, 0);
        /* The reads run back to back: once the first is done, the thread is always in one. */
        pthread_mutex_lock(&readLock);
        while (reads == 0)
            pthread_cond_wait(&readDone, &readLock);
        first = reads;
        pthread_mutex_unlock(&readLock);
        if (first < 0)
            return Failed("GetAttributeViReal64", session, 0);
    }
    printf("session %lu, ending: %s\n", (unsigned long)session, ending);
    return 0;
}

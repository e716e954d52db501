/* A C client that opens a session (and with "measure" starts a measurement on it) and returns from
   main without closing it, as a program that forgets to. Exits 0 when every call succeeded, 1
   naming the call that did not; anything else came from the library's unloading. */
#include <stdio.h>
#include <string.h>

#include "HalqDsa.h"

static int Failed(const char* step, ViSession vi, ViStatus status)
{
    ViStatus code = 0;
    ViChar text[1024] = "";
    HalqDsa_GetError(vi, &code, sizeof text, text);
    fprintf(stderr, "%s: 0x%08lX %s\n", step, (unsigned long)(ViUInt32)status, text);
    return 1;
}

int main(int argc, char** argv)
{
    ViSession vi = VI_NULL;
    ViStatus status;
    if (argc < 3 || argc > 4 || (argc == 4 && strcmp(argv[3], "measure") != 0)) {
        fprintf(stderr, "usage: %s RESOURCE OPTIONS [measure]\n", argv[0]);
        return 2;
    }
    status = HalqDsa_InitWithOptions(argv[1], VI_FALSE, VI_FALSE, argv[2], &vi);
    if (status < 0)
        return Failed("InitWithOptions", VI_NULL, status);
    if (argc == 4) {
        status = HalqDsa_InitiateMeasurement(vi);
        if (status < 0)
            return Failed("InitiateMeasurement", vi, status);
    }
    printf("session %lu left open\n", (unsigned long)vi);
    return 0;
}

/* A C client of the installed driver: a failed init and its error, a session on the simulator with
   its revisions, error query, a coercion record's size, the session lock and an error message, and
   close twice. Exits 0 when every step answered as expected, and names each step that did not. */
#include <stdio.h>
#include <string.h>

#include "HalqDsa.h"

static int failures = 0;

static void Expect(int condition, const char* step, ViStatus status)
{
    if (!condition) {
        fprintf(stderr, "%s: unexpected status 0x%08lX\n", step, (unsigned long)(ViUInt32)status);
        ++failures;
    }
}

int main(int argc, char** argv)
{
    ViSession vi = 1;
    ViStatus status, code = 0;
    ViChar text[256], driverRev[256], instrRev[256];
    ViInt32 errorCode = 0;

    if (argc != 2) {
        fprintf(stderr, "usage: %s RESOURCE\n", argv[0]);
        return 2;
    }

    /* Nothing listens on loopback port 1: no session, the text for session VI_NULL. */
    status = HalqDsa_InitWithOptions("TCPIP::127.0.0.1:1::INSTR", VI_FALSE, VI_FALSE, "", &vi);
    Expect(status < 0 && vi == VI_NULL, "InitWithOptions where nothing listens", status);
    text[0] = '\0';
    Expect(HalqDsa_GetError(VI_NULL, &code, sizeof text, text) == VI_SUCCESS && code == status && text[0] != '\0',
           "GetError after the failed init", code);
    printf("failed init: 0x%08lX %s\n", (unsigned long)(ViUInt32)code, text);

    status = HalqDsa_InitWithOptions(argv[1], VI_FALSE, VI_FALSE, "Cache=false", &vi);
    Expect(status >= 0 && vi != VI_NULL, "InitWithOptions on the simulator", status);
    if (vi == VI_NULL)
        return 1;

    status = HalqDsa_revision_query(vi, driverRev, instrRev);
    Expect(status == VI_SUCCESS && strcmp(driverRev, "1.13.22.0") == 0 && instrRev[0] != '\0', "revision_query",
           status);
    printf("revisions: %s %s\n", driverRev, instrRev);

    status = HalqDsa_error_query(vi, &errorCode, text);
    Expect(status >= 0, "error_query", status);
    printf("error query: %ld %s\n", (long)errorCode, text);

    text[0] = 'x';
    status = HalqDsa_GetNextCoercionRecord(vi, 0, text);
    Expect(status > 0 && text[0] == 'x', "GetNextCoercionRecord asking for the size", status);

    {
        ViBoolean hasLock = VI_FALSE;
        status = HalqDsa_LockSession(vi, &hasLock);
        Expect(status == VI_SUCCESS && hasLock == VI_TRUE, "LockSession", status);
        status = HalqDsa_revision_query(vi, driverRev, instrRev);
        Expect(status == VI_SUCCESS, "revision_query while holding the lock", status);
        status = HalqDsa_UnlockSession(vi, &hasLock);
        Expect(status == VI_SUCCESS && hasLock == VI_FALSE, "UnlockSession", status);
    }

    status = HalqDsa_error_message(vi, (ViStatus)0xBFFA0066UL, text);
    Expect(status == VI_SUCCESS && strcmp(text, "The repeated capability selector is badly-formed.") == 0,
           "error_message", status);

    status = HalqDsa_close(vi);
    Expect(status == VI_SUCCESS, "close", status);
    status = HalqDsa_close(vi);
    Expect(status == (ViStatus)0xBFFA1190UL, "close a second time", status);
    return failures == 0 ? 0 : 1;
}

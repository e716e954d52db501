#pragma once

// The modules' self-test, under "common/self_test/" of every card: started on every module at
// once, observed through the modules' "status" (2 while running), reported through their
// "message" and "report" texts as card-keyed replies. Nothing is kept between calls.

#include <cstdint>
#include <string>
#include <string_view>

#include "dsa/session/ImpDsaCapabilityStubs.h"
#include "dsa/session/ModelTables.h"

class ImpHalqInherent;

// Initiate, which only the facade implements, then the members both implementations declare.
// GetStatus: 2 when a module still runs (the first one found ends the scan), else 1 when one
// failed, else 0 when every module passed, else 3. Status and message are written only on
// success. Report is the card-keyed text of every module's "report", read module by module.
#define HALQ_SELF_TEST_START(METHOD, PROPERTY, C) METHOD(C, Initiate, , OWN, ())
#define HALQ_SELF_TEST_MEMBERS(METHOD, PROPERTY, C)                                                                \
    METHOD(C, GetStatus, ((int32_t&, status))((std::string&, message)), BODY, ())                                  \
    PROPERTY(C, Report, std::string, std::string, RO, BODY, ())

class LibDigitizerSelfTest {
public:
    LibDigitizerSelfTest() = default;
    virtual ~LibDigitizerSelfTest() = default;
    LibDigitizerSelfTest(const LibDigitizerSelfTest&) = delete;
    LibDigitizerSelfTest& operator=(const LibDigitizerSelfTest&) = delete;

    HALQ_MODEL_PURE(HALQ_SELF_TEST_START, DIGITIZER)
    HALQ_MODEL_PURE(HALQ_SELF_TEST_MEMBERS, DIGITIZER)
};

class LibDsaSelfTest {
public:
    LibDsaSelfTest() = default;
    virtual ~LibDsaSelfTest() = default;
    LibDsaSelfTest(const LibDsaSelfTest&) = delete;
    LibDsaSelfTest& operator=(const LibDsaSelfTest&) = delete;

    HALQ_MODEL_PURE(HALQ_SELF_TEST_START, DSA)
    HALQ_MODEL_PURE(HALQ_SELF_TEST_MEMBERS, DSA)
    HALQ_MODEL_DELEGATES(HALQ_SELF_TEST_MEMBERS, DSA, LibDsaSelfTest)
};

class ImpDigitizerSelfTest : public LibDigitizerSelfTest, public ImpDsaCapability {
public:
    HALQ_MODEL_OVERRIDES(HALQ_SELF_TEST_MEMBERS, DIGITIZER)

    // A module's "status" is the integer 2. No trace, no connection check: a read that any module
    // answers "not found" is no running self-test; every other failure reaches the caller.
    virtual bool IsRunning();
    // The same over "status" values read already, one per module (a Read reads them together
    // with its other checks).
    bool RunningIn(const ValueList& statuses) const;

protected:
    explicit ImpDigitizerSelfTest(ImpHalqInherent* session) : ImpDsaCapability(session) {}
};

// Initiate is refused unless the measurement is Idle; then disconnects the data streams, stops
// streaming and writes "init" to every module, without waiting.
class ImpDsaSelfTest : public LibDsaSelfTest, public ImpDigitizerSelfTest {
public:
    explicit ImpDsaSelfTest(ImpHalqInherent* session);

    HALQ_MODEL_FACADE(HALQ_SELF_TEST_START, ImpDigitizerSelfTest)
    HALQ_MODEL_FACADE(HALQ_SELF_TEST_MEMBERS, ImpDigitizerSelfTest)
};

// The start of a run the modules carry out on their own (self calibration, self-test), as the
// method `trace` names it ("Initiate" when not supported): refused with 0x8004400a unless the
// measurement is Idle, nothing changed then; else the data streams are disconnected, streaming
// is stopped and an undefined value goes to "init" of every module of `group`. Steps done stay
// done when a later one fails.
int32_t InitiateModuleRun(ImpHalqInherent& root, int32_t group, std::string_view trace);

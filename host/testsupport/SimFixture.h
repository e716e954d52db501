#pragma once

// A running module simulator on ephemeral loopback ports for a test. Hold one as a member of a
// test fixture (or on the stack); the simulator stops when it goes away.
//
//   halqtest::SimFixture sim(halqtest::SimFixture::Layout::DigitizerAndMultiFunction);
//   std::string url = sim.digitizerBase() + "common/model";   // "127.0.0.1:<port>/card/slot1_1/common/model"

#include <chrono>
#include <initializer_list>
#include <string>

#include "sim/Simulator.h"

namespace halqtest {

class SimFixture {
public:
    enum class Layout {
        OneDigitizer,               // 127.0.0.1: slot1_1 digitizer_1_3
        DigitizerAndMultiFunction,  // 127.0.0.1: slot1_1 digitizer_1_3, slot2_1 mfunc_1_2
        TwoHosts,                   // 127.0.0.1 and 127.0.0.2, each: slot1_1 digitizer_1_3, slot2_1 mfunc_1_2
    };

    explicit SimFixture(Layout layout = Layout::DigitizerAndMultiFunction) : sim_(configFor(layout)) { sim_.start(); }
    explicit SimFixture(halqsim::SimulatorConfig config) : sim_(std::move(config)) { sim_.start(); }

    halqsim::Simulator& sim() { return sim_; }
    halqsim::Simulator* operator->() { return &sim_; }

    // A fast measurement on the named cards of one host: records follow each other within
    // microseconds and the filters settle in a millisecond, so a test's records arrive soon after
    // its start.
    void speedUpMeasurement(std::initializer_list<const char*> cards, int hostIndex = 0) {
        for (const char* card : cards) {
            halqsim::Measurement& m = sim_.dataPort(hostIndex, card).measurement();
            halqsim::MeasurementSettings settings = m.settings();
            settings.speedUp = 20;
            settings.settleTime = std::chrono::microseconds(1000);
            m.setSettings(settings);
        }
    }

    // Every card of the host answers its start ("measurement/initiate") `delay` after making it,
    // as a module slow to answer does (over HTTP control; a DDS node answers at once).
    void answerStartsLate(int hostIndex, std::chrono::milliseconds delay) {
        for (const std::string& card : sim_.cardNames(hostIndex)) {
            if (card == halqsim::kControllerEntry) continue;
            halqsim::Fault late;
            late.card = card;
            late.path = sim_.cardType(hostIndex, card) + "/measurement/initiate";
            late.method = "PUT";
            late.answerDelay = delay;
            sim_.addFault(hostIndex, late);
        }
    }

    // "127.0.0.x:<port>", the host text of a resource entry.
    std::string host(int index = 0) const { return sim_.hostAddress(index); }
    // "127.0.0.x:<port>/card/<card>/": the base address the driver forms for a card.
    std::string cardBase(int hostIndex, const std::string& card) const { return sim_.cardBase(hostIndex, card); }
    std::string digitizerBase(int hostIndex = 0) const { return sim_.cardBase(hostIndex, "slot1_1"); }
    std::string multiFunctionBase(int hostIndex = 0) const { return sim_.cardBase(hostIndex, "slot2_1"); }
    // The card path: base + type + "/", under which the card's instrument paths lie.
    std::string cardPath(int hostIndex, const std::string& card) const {
        return sim_.cardBase(hostIndex, card) + sim_.cardType(hostIndex, card) + "/";
    }

    // The base of host hostIndex's chassis controller entry (SimulatorConfig with controller set).
    std::string controllerBase(int hostIndex = 0) const { return sim_.cardBase(hostIndex, halqsim::kControllerEntry); }

    // The layout with a chassis controller entry (platform node) on every host.
    static halqsim::SimulatorConfig withControllers(Layout layout) {
        halqsim::SimulatorConfig config = configFor(layout);
        for (auto& host : config.hosts) host.controller = true;
        return config;
    }

    static halqsim::SimulatorConfig configFor(Layout layout) {
        switch (layout) {
        case Layout::OneDigitizer: return halqsim::SimulatorConfig::make(1, {"digitizer"});
        case Layout::DigitizerAndMultiFunction: return halqsim::SimulatorConfig::make(1, {"digitizer", "mfunc"});
        case Layout::TwoHosts: return halqsim::SimulatorConfig::make(2, {"digitizer", "mfunc"});
        }
        return halqsim::SimulatorConfig::standard();
    }

private:
    halqsim::Simulator sim_;
};

}  // namespace halqtest

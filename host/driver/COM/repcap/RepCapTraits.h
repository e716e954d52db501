#pragma once

// The traits block every repeated-capability class X = HalqDsa<Short> starts with: its class id,
// its class name and its repeated-capability name.

#include <string>

#include "COM/resources/HalqDsaIds.h"

#define HALQDSA_REPCAP_TRAITS(Short)                            \
    static constexpr const CLSID& kClsid = CLSID_HalqDsa##Short; \
    static const std::string& ClassName()                        \
    {                                                            \
        static const std::string name = "HalqDsa" #Short;        \
        return name;                                             \
    }                                                            \
    static const std::string& RepCapName()                       \
    {                                                            \
        static const std::string name = #Short;                  \
        return name;                                             \
    }

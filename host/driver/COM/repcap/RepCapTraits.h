/*
 * Builds a class's static identity members from a single token: the token is pasted into the class
 * id symbol and turned into text for the names and the table lookup. That lookup runs at compile
 * time, and the ProgIDs are read from the entry it finds, so a table entry with a different class
 * id stops the build.
 */
#pragma once

// The traits block every repeated-capability class X = HalqDsa<Short> starts with: its class id,
// its class name, its repeated-capability name and its ProgIDs, the last from the server's class
// table.

#include <string>

#include "COM/resources/HalqDsaIds.h"
#include "COM/resources/ModuleClasses.h"

// With Short = Alarm, the block gives CLSID_HalqDsaAlarm, the class name "HalqDsaAlarm" and the
// repeated-capability name "Alarm". Each name is a function-local static, built on the first call
// and then returned by reference.
#define HALQDSA_REPCAP_TRAITS(Short)                                                       \
    static constexpr const CLSID& kClsid = CLSID_HalqDsa##Short;                           \
    static constexpr const ModuleClass& kModuleClass = ModuleClassOf("HalqDsa" #Short);   \
    static_assert(*kModuleClass.clsid == kClsid, "the class table names another class id");  \
    static const std::string& ClassName()                                                   \
    {                                                                                       \
        static const std::string name = "HalqDsa" #Short;                                   \
        return name;                                                                        \
    }                                                                                       \
    static const std::string& RepCapName()                                                  \
    {                                                                                       \
        static const std::string name = #Short;                                             \
        return name;                                                                        \
    }                                                                                       \
    static constexpr const char* ProgId() { return kModuleClass.versionedProgId; }          \
    static constexpr const char* VersionIndependentProgId() { return kModuleClass.progIdStem; }

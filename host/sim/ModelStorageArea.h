#pragma once

// The configuration paths of a card that react instead of holding plain values (the paths
// themselves are declared by storageModelArea, sim/ModelAreas.h):
//   <type>/configuration/store_current, load_stored, clear_stored
//                                      (commands) keep a copy of the card's settings, put the kept
//                                      copy back, drop it
//   <type>/configuration/current_digest, stored_digest
//                                      a stable hex digest of the current or the kept settings
//                                      ("" while nothing is kept)
//   <type>/configuration/{store_to,load_from,clear_from}_storage_device
//                                      the same with a copy kept per storage device, the device
//                                      named by the written text (any case; "" is the first device
//                                      the card lists); a device the card does not list is refused
//   <type>/configuration/get_digest_from_storage_device
//                                      a PUT selects a device, a GET answers its copy's digest
// The settings are the values under "<type>/" outside "configuration/" and "measurement/".
// Not synchronized: the card calls it under its own lock.

#include <map>
#include <string>

#include "sim/CardModel.h"
#include "transport/ZureObject.h"

namespace halqsim {

class StorageReactions {
public:
    explicit StorageReactions(const std::string& type);

    bool liveValue(const std::string& path, const std::map<std::string, PathSpec>& paths, zure::Object& out) const;
    // Why the write is refused, as the argument of the queued error; empty when it is taken.
    std::string refusal(const std::string& path, const zure::Object& value,
                        const std::map<std::string, PathSpec>& paths) const;
    void written(const std::string& path, const zure::Object& value, std::map<std::string, PathSpec>& paths);
    void reset() {
        hasStored_ = false;
        stored_.clear();
        devices_.clear();
        selected_.clear();
    }

private:
    using Settings = std::map<std::string, zure::Object>;
    Settings settingsOf(const std::map<std::string, PathSpec>& paths) const;
    // The listed device the text names ("" when none), in the listing's own spelling.
    std::string deviceNamed(const std::string& text, const std::map<std::string, PathSpec>& paths) const;

    std::string type_;
    std::string configuration_;
    bool hasStored_ = false;
    Settings stored_;
    std::map<std::string, Settings> devices_;
    std::string selected_;
};

}  // namespace halqsim

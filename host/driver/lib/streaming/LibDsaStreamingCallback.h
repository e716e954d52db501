#pragma once

// The model's streaming callback: called on the callback thread with one record per call, with no
// driver lock held. The registrant keeps it alive at the registered address until it unregisters.

#include <cstdint>
#include <string>
#include <vector>

class LibDsaStreamingCallback {
public:
    virtual ~LibDsaStreamingCallback() = default;
    virtual void Invoke(int32_t numRecords, const std::string& channels, const std::vector<double>& data,
                        const std::vector<double>& timestampSeconds, const std::vector<double>& timestampFractional,
                        const std::string& additionalData) = 0;
};

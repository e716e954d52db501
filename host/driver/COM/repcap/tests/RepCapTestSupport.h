#pragma once

// What the repeated-capability tests share: a driver initialized on a simulator, its objects of
// one class as a client holds them, and texts for one call.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "COM/HalqDsa/tests/HalqDsaTestSupport.h"
#include "COM/repcap/RepCapClasses.h"

namespace repcaptest {

using halqdsatest::Text;

using platform::com::ComPtr;

// The objects of `className` the driver holds now, in its list order.
inline std::vector<CNode*> ObjectsOf(HalqDsa* driver, const std::string& className)
{
    auto found = driver->children().find(className);
    return found != driver->children().end() ? found->second : std::vector<CNode*>{};
}

template <class I>
ComPtr<I> InterfaceOf(CNode* object)
{
    ComPtr<I> result;
    if (object != nullptr)
        object->QueryInterface(I::kIid, result.putVoid());
    return result;
}

inline std::string PhysicalName(CNode* object)
{
    auto* repCap = dynamic_cast<CRepCap*>(object);
    return repCap != nullptr ? repCap->physicalName() : std::string();
}

// A driver initialized on a simulator of `layout`.
class Session {
public:
    explicit Session(halqtest::SimFixture::Layout layout = halqtest::SimFixture::Layout::OneDigitizer,
                     const std::string& options = "")
        : sim_(layout)
    {
        if (driver_)
            initialized_ = halqdsatest::Initialize(driver_.object, halqdsatest::Resource(sim_), options);
    }
    // The objects hold the driver until Close breaks the cycle; a second Close is only refused.
    ~Session()
    {
        if (SUCCEEDED(initialized_))
            Close();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    HRESULT initialized() const { return initialized_; }
    HalqDsa* driver() const { return driver_.object; }
    halqtest::SimFixture& sim() { return sim_; }

    // The `index`th object of `className`, as interface I.
    template <class I>
    ComPtr<I> Get(const std::string& className, std::size_t index = 0)
    {
        const std::vector<CNode*> objects = ObjectsOf(driver(), className);
        return index < objects.size() ? InterfaceOf<I>(objects[index]) : ComPtr<I>();
    }

    HRESULT Close()
    {
        return halqdsatest::RunBody(driver(), IID_IIviDriver, "IIviDriver", "Close",
                                    [&] { return driver()->IIviDriver_Close(); });
    }

private:
    halqdsatest::ScopedComInit com_;
    halqtest::SimFixture sim_;
    halqdsatest::HeldHalqDsa driver_ = halqdsatest::MakeHalqDsa();
    HRESULT initialized_ = E_FAIL;
};

} // namespace repcaptest

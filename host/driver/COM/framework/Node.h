#pragma once

// The object tree of the driver's COM objects. The driver object (CDriver) is the root; the
// repeated-capability objects (CRepCap) hang below it, grouped by class name. Every node reaches
// what only the driver owns (settings, option flags, name maps, trace session, reporter, I/O
// session) through the virtual operations here.
//
// References: each child counts a reference on its parent and on the driver, and each parent one
// on each child. ReleaseNodeTree breaks these cycles at Close; while the tree stands, the children
// keep the driver alive. The driver does not count its link to itself.
//
// CNode takes no lock of its own beyond the links': the COM entry of the object a call arrives on
// holds that object's lock, and the tree is built and released only inside Initialize and Close.
// A Close on the driver detaches the other objects while calls on them may be starting, so the
// links are read atomically and a call takes its counted driver reference under the link lock
// (HoldDriver), never from a link that a Close is clearing; a repeated-capability object's clear
// also waits for the call that holds its object lock (_RepCap::SetDriver).

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "COM/framework/CacheEntry.h"
#include "COM/framework/CallContext.h"
#include "COM/framework/ErrorReporter.h"
#include "COM/framework/IoSession.h"
#include "platform/com/ComObject.h"
#include "platform/com/Unknown.h"

class CNode;
class CTraceSession;
class ExchangeStops;

// One row of a node's repeated-capability class registry; a table ends with a row whose className
// is null.
struct RepCapClassEntry {
    const char* className;
    // A new object with no counted reference, or null when it cannot be created.
    CNode* (*factory)();
    // Names that always exist, ended by an empty text.
    const char* const* (*staticNames)(CNode* parent, const RepCapClassEntry& entry);
};

class CNode : public IUnknown, public IInstrErrorPoller, public ICallContextProvider {
public:
    using ChildArray = std::vector<CNode*>;

    virtual ~CNode();

    // The driver library's module: every object of the tree counts here (ModuleOf), so that
    // DllCanUnloadNow asks for the library's own objects and locks only.
    static platform::com::ComModule& Module();

    virtual HRESULT FinalConstruct() { return S_OK; }
    virtual void FinalRelease();
    virtual HRESULT OnInitialize() = 0;
    virtual HRESULT OnClose() = 0;
    virtual CNode* GetDriver() = 0;
    virtual CNode* GetRootNode() = 0;
    virtual void OnResetState() {}
    virtual void SetDriver(CNode* driver);
    virtual void SetParent(CNode* parent);
    virtual bool IsDriver() const { return driverLink() == this; }
    virtual CTraceSession* GetTraceSession() = 0;
    virtual IIoSession* GetIo() = 0;
    virtual CHalqDsaErrorReporter* GetErrorReporter() = 0;
    // The stops the session's module exchanges give way to; null when the driver has none.
    // Called before the entry takes any lock: what it answers lives as long as the driver.
    virtual ExchangeStops* GetExchangeStops() { return nullptr; }
    virtual const std::string& GetClassName() const = 0;
    virtual std::string GetInstrumentModel() = 0;
    virtual std::string GetResourceDescriptor() = 0;
    virtual std::string GetInitOption(const std::string& name) = 0;
    virtual std::string GetSessionSetting(const std::string& name) = 0;
    virtual bool GetConfigurableSettingBool(const std::string& name, bool* value) = 0;
    virtual bool GetConfigurableSettingReal(const std::string& name, double* value) = 0;
    virtual bool GetConfigurableSettingInt(const std::string& name, LONG* value) = 0;
    virtual bool GetConfigurableSettingString(const std::string& name, std::string* value) = 0;
    virtual bool GetConfigurableSetting(const std::string& name, VARIANT* value) = 0;
    virtual std::string MapVirtualName(const std::string& name) = 0;
    virtual std::string MapPhysicalName(const std::string& name) = 0;
    virtual std::string MapQualifiedName(const std::string& repCapName, const std::string& physicalName) = 0;
    virtual bool IsInitialized() = 0;
    virtual bool IsCacheEnabled() = 0;
    virtual bool IsInterchangeCheckEnabled() = 0;
    virtual bool IsQueryInstrumentStatusEnabled() = 0;
    virtual bool IsRangeCheckEnabled() = 0;
    virtual bool IsRecordCoercionsEnabled() = 0;
    virtual bool IsSimulating() = 0;

    // Each first operation calls the second; derived classes override only the second.
    bool IsModelSupported() { return IsModelSupportedImpl(); }
    virtual bool IsModelSupportedImpl();
    bool IsModelInFamily(const std::string& family) { return IsModelInFamilyImpl(family); }
    virtual bool IsModelInFamilyImpl(const std::string& family);
    bool IsModel(const std::string& name) { return IsModelImpl(name); }
    virtual bool IsModelImpl(const std::string& name);
    bool IsModelInFamilyOf(const std::string& model, const std::string& family)
    {
        return IsModelInFamilyOfImpl(model, family);
    }
    virtual bool IsModelInFamilyOfImpl(const std::string& model, const std::string& family);

    // Adds the instance names of a class to `names`; the node base knows none.
    virtual HRESULT GetRepCapNames(const std::string& className, std::vector<std::string>* names);
    virtual const RepCapClassEntry* GetRepCapClasses() = 0;
    virtual std::deque<std::string>* GetCoercionRecords() = 0;
    virtual std::string GetFullName() { return {}; }

    HRESULT ReportError(DWORD id, std::initializer_list<const char*> inserts = {});
    HRESULT ReportErrorWithDetail(DWORD id, const std::string& detail, std::initializer_list<const char*> inserts = {});
    // Message 8 with an empty detail. Unlike the reporter's boolean form, a boolean shows as 0 or 1.
    HRESULT ReportInvalidValue(const char* method, const char* parameter, bool value);
    HRESULT ReportInvalidValue(const char* method, const char* parameter, SHORT value);
    HRESULT ReportInvalidValue(const char* method, const char* parameter, LONG value);
    HRESULT ReportInvalidValue(const char* method, const char* parameter, float value);
    HRESULT ReportInvalidValue(const char* method, const char* parameter, double value);
    HRESULT ReportInvalidValue(const char* method, const char* parameter, const char* value);
    HRESULT ReportInvalidValue(const char* method, const char* parameter, std::u16string_view value);
    HRESULT ReportIoErrorFromErrorInfo();
    HRESULT ReportIoTimeoutFromErrorInfo();

    // I/O operations over GetIo's session. Without a session each fails with message 2 and the
    // detail "IO not available.".
    HRESULT IoClear();
    HRESULT IoWrite(const std::string& command, bool flush = true, LONG timeout = kIoDefaultTimeout);
    HRESULT IoReadText(std::string* response, LONG timeout = kIoDefaultTimeout);
    HRESULT IoQueryText(const std::string& command, std::string* response, LONG timeout = kIoDefaultTimeout);
    // The response read as a decimal integer (leading blanks and a sign allowed, 0 without digits).
    HRESULT IoQueryInteger(const std::string& command, LONG* value, LONG timeout = kIoDefaultTimeout);
    // One row of the I/O operation table (IoOperations.h) with its arguments.
    HRESULT RunIoOperation(const IoRow& row, IoArguments& args);
    // The node's command format written, then the response read as "0, OFF" or "1, ON".
    HRESULT IoReadBoolean(VARIANT_BOOL* value, LONG timeout = kIoDefaultTimeout);

    // The entry under `key`, created invalid on a miss.
    template <class T>
    CCacheEntry<T>& GetCacheEntry(std::string_view key);

    // The collections of a repeated-capability class X below this node (Collections.h): X names its
    // ClassName() (the key in children) and RepCapName() (the first half of a qualified name).
    template <class X>
    HRESULT CollectionCount(LONG* count);
    // `name` is owned by the helper and freed on every path.
    template <class X, class I>
    HRESULT CollectionItem(BSTR name, I** item);
    // The same for an item interface known by its identifier alone.
    template <class X>
    HRESULT CollectionItem(BSTR name, REFIID iid, void** item);
    template <class X>
    HRESULT CollectionName(LONG index, BSTR* name);
    template <class X>
    HRESULT CollectionAdd(BSTR name);
    template <class X>
    HRESULT CollectionRemove(BSTR name);

    std::unordered_map<std::string, ChildArray>& children() { return children_; }
    // Looked up by a string_view, so that reading an existing entry allocates nothing.
    struct CacheKeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
    };
    using AttributeCache =
        std::unordered_map<std::string, std::unique_ptr<CCacheEntryBase>, CacheKeyHash, std::equal_to<>>;
    AttributeCache& attributeCache() { return attributeCache_; }
    std::vector<std::string>& commandFormats() { return commandFormats_; }
    CNode* driverLink() const { return driver_.load(std::memory_order_acquire); }
    CNode* parentLink() const { return parent_.load(std::memory_order_acquire); }

    // The driver a call on this node uses, with a counted reference the call keeps to its end, so a
    // Close and the last release on another thread cannot free it mid-call; null for a detached
    // node outside any call on it.
    platform::com::ComPtr<CNode> HoldDriver();

protected:
    CNode() = default;

    // Message 2 "IO not available." when there is no session.
    HRESULT RequireIo(IIoSession** session);

private:
    // Guards a link's change against HoldDriver's read and count; a leaf lock, never held while
    // calling out (releases happen after it is left).
    std::mutex linkLock_;
    std::atomic<CNode*> driver_{nullptr};
    std::atomic<CNode*> parent_{nullptr};
    std::unordered_map<std::string, ChildArray> children_;
    std::vector<std::string> commandFormats_;
    std::vector<std::string> responseFormats_;
    AttributeCache attributeCache_;
};

template <class T>
CCacheEntry<T>& CNode::GetCacheEntry(std::string_view key)
{
    auto found = attributeCache_.find(key);
    if (found == attributeCache_.end())
        found = attributeCache_.emplace(std::string(key), std::make_unique<CCacheEntry<T>>()).first;
    return static_cast<CCacheEntry<T>&>(*found->second);
}

// Tree walks: each stops at the first failure and returns it; nodes visited stay as they are.
HRESULT BuildNodeTree(CNode* node, CNode* driver, CNode* parent);
HRESULT CreateRepCapChildren(CNode* parent, const RepCapClassEntry& entry);
HRESULT RunOnInitialize(CNode* node);
HRESULT RunOnClose(CNode* node);
// Always clears the node's own links, also after a failure below it.
HRESULT ReleaseNodeTree(CNode* node);
HRESULT ReleaseRepCapChildren(CNode* node, const RepCapClassEntry& entry);
void ResetNodeStates(CNode* node);
void InvalidateAttributeCache(CNode* node);
const RepCapClassEntry* FindRepCapClass(CNode* node, const std::string& className);

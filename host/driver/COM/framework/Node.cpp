/*
 * Builds, walks and dismantles the tree of driver objects, and gives each node its error reporting
 * and instrument I/O. Building goes top down: a node is linked to driver and parent, reset, and
 * then given children class by class, each built the same way. Releasing goes bottom up, and
 * clearing the links is what breaks the reference cycles between parents, children and driver.
 * Link changes happen under the link lock, while the releases they cause wait until it is left.
 * The I/O helpers all pass through one session check.
 */
#include "COM/framework/Node.h"

#include <cstdlib>

#include "COM/framework/ModelTable.h"
#include "COM/framework/RepCap.h"
#include "platform/Text.h"

namespace {

// A detached object outside any call has no driver to report through; its report names no member.
CHalqDsaErrorReporter& ReporterOf(CNode& node)
{
    // Asked anew for each report, so a node switches to the detached reporter as soon as it has
    // none of its own.
    if (CHalqDsaErrorReporter* reporter = node.GetErrorReporter())
        return *reporter;
    static CHalqDsaErrorReporter detached(nullptr);
    return detached;
}

} // namespace

// The caller receives its own copy and must free it. An invalid entry leaves the output untouched.
bool CCacheEntry<BSTR>::GetValue(BSTR* out) const
{
    if (!IsValid())
        return false;
    BSTR copy = SysAllocStringLen(value_, SysStringLen(value_));
    if (copy == nullptr)
        throw std::bad_alloc();
    *out = copy;
    return true;
}

void CCacheEntry<BSTR>::SetValue(BSTR text)
{
    // Copied before the old text is freed, so a failed allocation keeps the old entry intact, and
    // passing in the stored string itself works too.
    BSTR copy = SysAllocStringLen(text, SysStringLen(text));
    if (copy == nullptr)
        throw std::bad_alloc();
    SysFreeString(value_);
    value_ = copy;
    SetValid();
}

// Clearing the children drops bare pointers without releasing them. The counted references must
// already have been given back through ReleaseRepCapChildren.
CNode::~CNode()
{
    attributeCache_.clear();
    commandFormats_.clear();
    responseFormats_.clear();
    children_.clear();
}

platform::com::ComModule& CNode::Module()
{
    static platform::com::ComModule module;
    return module;
}

void CNode::FinalRelease()
{
    CNode* driver = nullptr;
    CNode* parent = nullptr;
    {
        std::lock_guard lock(linkLock_);
        // The driver link is taken only from a node that also has a parent. The driver's link to
        // itself is uncounted, so releasing it here would give back a reference nobody took.
        if (driver_.load() != nullptr && parent_.load() != nullptr)
            driver = driver_.exchange(nullptr);
        parent = parent_.exchange(nullptr);
    }
    // Released outside the lock, because a last release can destroy the other node and run further
    // code.
    if (driver != nullptr)
        driver->Release();
    if (parent != nullptr)
        parent->Release();
}

void CNode::SetDriver(CNode* driver)
{
    CNode* old = nullptr;
    {
        std::lock_guard lock(linkLock_);
        old = driver_.load();
        // Setting the same link again must not change any count.
        if (driver == old)
            return;
        // The driver does not count its link to itself.
        if (driver != nullptr && driver != this)
            driver->AddRef();
        driver_.store(driver, std::memory_order_release);
    }
    if (old != nullptr && old != this)
        old->Release();
}

void CNode::SetParent(CNode* parent)
{
    CNode* old = nullptr;
    {
        std::lock_guard lock(linkLock_);
        old = parent_.load();
        if (parent == old)
            return;
        if (parent != nullptr)
            parent->AddRef();
        parent_.store(parent, std::memory_order_release);
    }
    // The new parent was counted before the old one is let go, and the lock is free by now, so
    // this release may run any teardown it triggers.
    if (old != nullptr)
        old->Release();
}

platform::com::ComPtr<CNode> CNode::HoldDriver()
{
    {
        std::lock_guard lock(linkLock_);
        // SetDriver needs this lock to swap the link and releases the old driver only afterwards.
        // The link's own reference therefore still stands while the returned pointer adds its
        // count.
        if (CNode* link = driver_.load())
            return platform::com::ComPtr<CNode>(link->GetDriver());
    }
    // Unlinked: the driver node answers with itself (before Initialize and after Close), a detached
    // object with null.
    return platform::com::ComPtr<CNode>(GetDriver());
}

bool CNode::IsModelSupportedImpl() { return IsInitialized() && GetModelTable().IsModel(GetInstrumentModel()); }

bool CNode::IsModelInFamilyImpl(const std::string& family)
{
    return IsInitialized() && IsModelInFamilyOfImpl(GetInstrumentModel(), family);
}

bool CNode::IsModelImpl(const std::string& name) { return IsInitialized() && GetInstrumentModel() == name; }

bool CNode::IsModelInFamilyOfImpl(const std::string& model, const std::string& family)
{
    return GetModelTable().IsModelInFamily(model, family);
}

// Success with nothing added lets a class that has only static names build its children normally.
HRESULT CNode::GetRepCapNames(const std::string&, std::vector<std::string>*) { return S_OK; }

HRESULT CNode::ReportError(DWORD id, std::initializer_list<const char*> inserts)
{
    return ReporterOf(*this).ReportMessage(id, inserts);
}

HRESULT CNode::ReportErrorWithDetail(DWORD id, const std::string& detail, std::initializer_list<const char*> inserts)
{
    return ReporterOf(*this).ReportMessageWithDetail(id, detail, inserts);
}

HRESULT CNode::ReportInvalidValue(const char* method, const char* parameter, bool value)
{
    return ReporterOf(*this).InvalidValue(method, parameter, static_cast<LONG>(value), "%d");
}

HRESULT CNode::ReportInvalidValue(const char* method, const char* parameter, SHORT value)
{
    return ReporterOf(*this).InvalidValue(method, parameter, static_cast<LONG>(value), "%d");
}

HRESULT CNode::ReportInvalidValue(const char* method, const char* parameter, LONG value)
{
    return ReporterOf(*this).InvalidValue(method, parameter, value, "%d");
}

// Widening to double shows the digits the float really holds: 0.1f is reported as
// 0.100000001490116.
HRESULT CNode::ReportInvalidValue(const char* method, const char* parameter, float value)
{
    return ReporterOf(*this).InvalidValue(method, parameter, static_cast<double>(value), "%.15g");
}

HRESULT CNode::ReportInvalidValue(const char* method, const char* parameter, double value)
{
    return ReporterOf(*this).InvalidValue(method, parameter, value, "%.15g");
}

HRESULT CNode::ReportInvalidValue(const char* method, const char* parameter, const char* value)
{
    return ReporterOf(*this).InvalidValue(method, parameter, value);
}

HRESULT CNode::ReportInvalidValue(const char* method, const char* parameter, std::u16string_view value)
{
    return ReporterOf(*this).InvalidValue(method, parameter, value);
}

HRESULT CNode::ReportIoErrorFromErrorInfo() { return ReporterOf(*this).IoGeneralFromErrorInfo(); }

HRESULT CNode::ReportIoTimeoutFromErrorInfo() { return ReporterOf(*this).IoTimeoutFromErrorInfo(); }

HRESULT CNode::RequireIo(IIoSession** session)
{
    *session = GetIo();
    if (*session == nullptr)
        return ReportErrorWithDetail(2, "IO not available.");
    return S_OK;
}

HRESULT CNode::IoClear()
{
    IIoSession* io = nullptr;
    if (const HRESULT result = RequireIo(&io); FAILED(result))
        return result;
    return io->Clear();
}

HRESULT CNode::IoWrite(const std::string& command, bool flush, LONG timeout)
{
    IIoSession* io = nullptr;
    if (const HRESULT result = RequireIo(&io); FAILED(result))
        return result;
    return io->Write(command, flush, timeout);
}

HRESULT CNode::IoReadText(std::string* response, LONG timeout)
{
    IIoSession* io = nullptr;
    if (const HRESULT result = RequireIo(&io); FAILED(result))
        return result;
    return io->ReadText(response, timeout);
}

// The write is flushed so that the command goes out before the read starts waiting for its answer.
// The timeout is handed to each half separately, so the whole query can take longer than one
// timeout.
HRESULT CNode::IoQueryText(const std::string& command, std::string* response, LONG timeout)
{
    if (const HRESULT written = IoWrite(command, true, timeout); FAILED(written))
        return written;
    return IoReadText(response, timeout);
}

// Parsing stops at the first character that is not part of the number, so " -12,5" gives -12. A
// failed query leaves the value unchanged.
HRESULT CNode::IoQueryInteger(const std::string& command, LONG* value, LONG timeout)
{
    std::string response;
    if (const HRESULT result = IoQueryText(command, &response, timeout); FAILED(result))
        return result;
    *value = static_cast<LONG>(std::strtol(response.c_str(), nullptr, 10));
    return S_OK;
}

HRESULT CNode::IoReadBoolean(VARIANT_BOOL* value, LONG timeout)
{
    if (value == nullptr)
        return E_POINTER;
    *value = VARIANT_FALSE;
    std::string response;
    const std::string command = commandFormats_.empty() ? std::string() : commandFormats_.front();
    if (const HRESULT result = IoQueryText(command, &response, timeout); FAILED(result))
        return result;
    short parsed = 0;
    // The converter yields -1 for "1, ON", which is VARIANT_TRUE, so the parsed number can be
    // stored directly.
    if (GetBoolCommandConverter().FromCommand(GetInstrumentModel(), response, &parsed)) {
        *value = parsed;
        return S_OK;
    }
    // Outside a call there is no context, and the detail then carries an empty method name.
    const MethodInfo* call = GetCallContext();
    const std::string detail = "Method " + (call != nullptr ? call->dottedName : std::string()) +
                               " received unrecognized string '" + response + "'.";
    return ReporterOf(*this).UnexpectedResponse(detail);
}

// The links come first because creating children asks this node for its driver. On failure the
// node stays linked, and cleaning up is left to the caller, as CreateRepCapChildren does for its
// children.
HRESULT BuildNodeTree(CNode* node, CNode* driver, CNode* parent)
{
    node->SetDriver(driver);
    node->SetParent(parent);
    node->OnResetState();
    HRESULT result = S_OK;
    for (const RepCapClassEntry* entry = node->GetRepCapClasses();
         entry != nullptr && entry->className != nullptr && SUCCEEDED(result); ++entry)
        result = CreateRepCapChildren(node, *entry);
    return result;
}

HRESULT CreateRepCapChildren(CNode* parent, const RepCapClassEntry& entry)
{
    std::vector<std::string> names;
    // Static names come before those the parent adds, and the position in the combined list
    // becomes the index: two static names and one added name get 0, 1 and 2.
    if (entry.staticNames != nullptr)
        for (const char* const* name = entry.staticNames(parent, entry); name != nullptr && *name != nullptr && **name;
             ++name)
            names.emplace_back(*name);
    if (const HRESULT listed = parent->GetRepCapNames(entry.className, &names); FAILED(listed))
        return listed;

    CNode::ChildArray array;
    HRESULT result = S_OK;
    for (size_t index = 0; index < names.size() && SUCCEEDED(result); ++index) {
        CNode* child = entry.factory();
        if (child == nullptr) {
            result = E_OUTOFMEMORY;
            break;
        }
        // The factory hands over an uncounted object; this is the reference the array holds.
        child->AddRef();
        // The identity is set before the subtree is built, so the child already knows its name and
        // index when its own children are created.
        if (auto* repCap = dynamic_cast<CRepCap*>(child))
            repCap->SetIdentity(names[index], static_cast<LONG>(index));
        // Stored before the build, so that a child whose build fails halfway is covered by the
        // cleanup below.
        array.push_back(child);
        result = BuildNodeTree(child, parent->GetDriver(), parent);
    }
    if (FAILED(result)) {
        // The array is not kept, so its nodes leave the tree again.
        for (CNode* child : array) {
            ReleaseNodeTree(child);
            child->Release();
        }
        return result;
    }
    CNode::ChildArray& stored = parent->children()[entry.className];
    // The new children are in place before the old ones are released, so code reached by a release
    // finds the new set under this class.
    CNode::ChildArray replaced = std::exchange(stored, std::move(array));
    for (CNode* child : replaced) {
        ReleaseNodeTree(child);
        child->Release();
    }
    return result;
}

// A child is initialized before its own children. The node passed in is not called itself; that is
// left to the caller.
HRESULT RunOnInitialize(CNode* node)
{
    for (auto& [className, array] : node->children())
        for (CNode* child : array) {
            HRESULT result = child->OnInitialize();
            if (SUCCEEDED(result))
                result = RunOnInitialize(child);
            if (FAILED(result))
                return result;
        }
    return S_OK;
}

// The reverse of RunOnInitialize: everything below a child is closed before the child, so its
// OnClose runs after that of its descendants.
HRESULT RunOnClose(CNode* node)
{
    for (auto& [className, array] : node->children())
        for (CNode* child : array) {
            HRESULT result = RunOnClose(child);
            if (SUCCEEDED(result))
                result = child->OnClose();
            if (FAILED(result))
                return result;
        }
    return S_OK;
}

HRESULT ReleaseNodeTree(CNode* node)
{
    HRESULT result = S_OK;
    for (const RepCapClassEntry* entry = node->GetRepCapClasses();
         entry != nullptr && entry->className != nullptr && SUCCEEDED(result); ++entry)
        result = ReleaseRepCapChildren(node, *entry);
    // Clearing the links gives back the references on driver and parent. The caller must hold its
    // own reference on the node, since the walk touches it until the end.
    node->SetDriver(nullptr);
    node->SetParent(nullptr);
    return result;
}

HRESULT ReleaseRepCapChildren(CNode* node, const RepCapClassEntry& entry)
{
    auto found = node->children().find(entry.className);
    if (found == node->children().end())
        return S_OK;
    // Taken out first: a child's release may reach this node again.
    CNode::ChildArray array = std::move(found->second);
    node->children().erase(found);
    HRESULT result = S_OK;
    size_t index = 0;
    for (; index < array.size() && SUCCEEDED(result); ++index) {
        result = ReleaseNodeTree(array[index]);
        // The array's reference goes last, as it keeps the child alive while its subtree and links
        // are released.
        array[index]->Release();
    }
    // A failure still drops the references the array held.
    for (; index < array.size(); ++index)
        array[index]->Release();
    return result;
}

void ResetNodeStates(CNode* node)
{
    node->OnResetState();
    for (auto& [className, array] : node->children())
        for (CNode* child : array)
            ResetNodeStates(child);
}

void InvalidateAttributeCache(CNode* node)
{
    // Entries are marked invalid but stay in the map, so references handed out by GetCacheEntry
    // remain usable.
    for (auto& [key, entry] : node->attributeCache())
        entry->Invalidate();
    for (auto& [className, array] : node->children())
        for (CNode* child : array)
            InvalidateAttributeCache(child);
}

// Compares the text of the names, not their pointers. The result points into the node's own class
// table, and null means the class is not registered there.
const RepCapClassEntry* FindRepCapClass(CNode* node, const std::string& className)
{
    for (const RepCapClassEntry* entry = node->GetRepCapClasses(); entry != nullptr && entry->className != nullptr;
         ++entry)
        if (className == entry->className)
            return entry;
    return nullptr;
}

#pragma once

// The collection helpers of the driver node: Count, Item, Name, Add and Remove over the children of
// one repeated-capability class. E_POINTER for a null output, E_UNEXPECTED when the class has no
// array (or, for Add, no registry row), message 36 for an unknown name, message 8 for an index out
// of range. A helper that fails before its last step leaves the array as it was.

#include "COM/framework/Node.h"
#include "COM/framework/RepCap.h"
#include "platform/Text.h"

namespace collections {

inline CNode::ChildArray* FindArray(CNode& node, const std::string& className)
{
    auto found = node.children().find(className);
    return found != node.children().end() ? &found->second : nullptr;
}

inline const std::string& PhysicalNameOf(CNode* member)
{
    static const std::string none;
    auto* repCap = dynamic_cast<CRepCap*>(member);
    return repCap != nullptr ? repCap->physicalName() : none;
}

// The first member whose physical name equals `mapped` ignoring case, or -1.
inline long FindMember(const CNode::ChildArray& array, const std::string& mapped)
{
    for (size_t i = 0; i < array.size(); ++i)
        if (platform::EqualsIgnoreAsciiCase(PhysicalNameOf(array[i]), mapped))
            return static_cast<long>(i);
    return -1;
}

// Takes the member at `position` out of the tree and the array: its own children released, its
// links cleared, the array's reference dropped, every later member's index one lower. The result
// is the release's.
inline HRESULT RemoveAt(CNode::ChildArray& array, std::size_t position)
{
    CNode* member = array[position];
    const HRESULT released = ReleaseNodeTree(member);
    array.erase(array.begin() + static_cast<std::ptrdiff_t>(position));
    for (std::size_t i = position; i < array.size(); ++i)
        if (auto* repCap = dynamic_cast<CRepCap*>(array[i]))
            repCap->setIndex(static_cast<LONG>(i));
    member->Release();
    return released;
}

struct OwnedBstr {
    ~OwnedBstr() { SysFreeString(text); }
    BSTR text;
};

} // namespace collections

template <class X>
HRESULT CNode::CollectionCount(LONG* count)
{
    if (count == nullptr)
        return E_POINTER;
    const ChildArray* array = collections::FindArray(*this, X::ClassName());
    if (array == nullptr)
        return E_UNEXPECTED;
    *count = static_cast<LONG>(array->size());
    return S_OK;
}

template <class X, class I>
HRESULT CNode::CollectionItem(BSTR name, I** item)
{
    return CollectionItem<X>(name, I::kIid, reinterpret_cast<void**>(item));
}

template <class X>
HRESULT CNode::CollectionItem(BSTR name, REFIID iid, void** item)
{
    const collections::OwnedBstr owned{name};
    if (item == nullptr)
        return E_POINTER;
    *item = nullptr;
    const std::string trimmed(platform::TrimAsciiSpace(platform::Utf8FromBstr(name)));
    const ChildArray* array = collections::FindArray(*this, X::ClassName());
    if (array == nullptr)
        return E_UNEXPECTED;
    if (array->size() == 1 && trimmed.empty())
        return array->front()->QueryInterface(iid, item);
    const long found = collections::FindMember(*array, MapVirtualName(trimmed));
    if (found >= 0 && !trimmed.empty())
        return (*array)[static_cast<size_t>(found)]->QueryInterface(iid, item);
    return GetErrorReporter()->UnknownPhysicalSelector();
}

template <class X>
HRESULT CNode::CollectionName(LONG index, BSTR* name)
{
    if (name == nullptr)
        return E_POINTER;
    const ChildArray* array = collections::FindArray(*this, X::ClassName());
    if (array == nullptr)
        return E_UNEXPECTED;
    if (index < 1 || static_cast<size_t>(index) > array->size())
        return GetErrorReporter()->InvalidValue(kCurrentMember, "Index", index, "%d");
    const std::string text =
        MapQualifiedName(X::RepCapName(), collections::PhysicalNameOf((*array)[static_cast<size_t>(index - 1)]));
    BSTR result = platform::BstrFromUtf8(text);
    if (result == nullptr)
        throw std::bad_alloc();
    *name = result;
    return S_OK;
}

template <class X>
HRESULT CNode::CollectionAdd(BSTR name)
{
    ChildArray* array = collections::FindArray(*this, X::ClassName());
    if (array == nullptr)
        return E_UNEXPECTED;
    const RepCapClassEntry* entry = FindRepCapClass(this, X::ClassName());
    if (entry == nullptr)
        return E_UNEXPECTED;
    CNode* member = entry->factory();
    if (member == nullptr)
        return E_OUTOFMEMORY;
    member->AddRef();
    if (auto* repCap = dynamic_cast<CRepCap*>(member))
        repCap->SetIdentity(platform::Utf8FromBstr(name), static_cast<LONG>(array->size()));
    try {
        array->push_back(member);
    } catch (...) {
        member->Release();
        throw;
    }
    return BuildNodeTree(member, GetDriver(), this);
}

template <class X>
HRESULT CNode::CollectionRemove(BSTR name)
{
    const std::string text = platform::Utf8FromBstr(name);
    ChildArray* array = collections::FindArray(*this, X::ClassName());
    if (array == nullptr)
        return E_UNEXPECTED;
    const long found = collections::FindMember(*array, MapVirtualName(text));
    if (found < 0)
        return GetErrorReporter()->UnknownPhysicalSelector();
    return collections::RemoveAt(*array, static_cast<std::size_t>(found));
}

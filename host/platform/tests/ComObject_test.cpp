/*
 * Checks COM objects from a client's side: creation, interface lookup, reference counts, teardown,
 * class factories, module lock counts and the text forms of identifiers. The fixture points a
 * global at its own Script before a test body runs. The sample class reads from it how
 * construction should end and writes back what happened, so results can be read after the object
 * is gone. Fixture tests measure module locks against the count taken at their start, and teardown
 * demands that count again. The interface index test instead sends the same queries through the
 * index and the plain search and compares both answers.
 */
#include <array>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/ClassFactory.h"
#include "platform/com/ErrorInfo.h"

namespace {

using platform::com::ComAlias;
using platform::com::ComEntry;
using platform::com::ComInterfaceEntry;
using platform::com::ComModule;
using platform::com::ComObject;
using platform::com::ComObjectRoot;
using platform::com::ComPtr;

struct IBase : IUnknown {
    static constexpr IID kIid = platform::MakeGuid("{6C1E0A01-0000-4000-8000-000000000001}");
    virtual HRESULT BaseValue(LONG* value) = 0;

protected:
    // Protected and not virtual: a delete through an interface pointer does not compile, so
    // clients can end an object's life only by Release.
    ~IBase() = default;
};

// Begins with IBase's members, so a request for IBase may be answered with it.
struct IDerived : IBase {
    static constexpr IID kIid = platform::MakeGuid("{6C1E0A01-0000-4000-8000-000000000002}");
    virtual HRESULT DerivedValue(LONG* value) = 0;

protected:
    ~IDerived() = default;
};

struct IOther : IUnknown {
    static constexpr IID kIid = platform::MakeGuid("{6C1E0A01-0000-4000-8000-000000000003}");
    virtual HRESULT Reenter(LONG depth) = 0;

protected:
    ~IOther() = default;
};

// What the sample class does during creation and teardown, per test.
struct Script {
    HRESULT finalConstruct = S_OK;
    bool throwInFinalConstruct = false;
    int finalReleases = 0;
    int destroyed = 0;
    // Copied out of the object during FinalRelease, because the count itself is gone once the
    // object is destroyed.
    LONG refCountSeenInFinalRelease = 0;
};
// Sample uses this without a null check, so a Sample may be created and destroyed only between the
// fixture's SetUp and TearDown.
Script* script = nullptr;

// ISupportErrorInfo, IDerived and IOther each bring an IUnknown base of their own. Code in this
// class therefore casts to one of them before it calls AddRef or Release.
class Sample : public ComObjectRoot,
               public ISupportErrorInfo,
               public IDerived,
               public IOther,
               public platform::com::NoClassInfo<> {
public:
    // Row order matters: the first row also answers IID_IUnknown, and a test compares that
    // identity with the ISupportErrorInfo pointer. The alias rows answer a base identifier with
    // the derived interface's pointer, so IBase needs no entry of its own. The array is static
    // because the returned span only refers to it.
    static std::span<const ComInterfaceEntry> InterfaceMap()
    {
        static constexpr std::array map{
            ComEntry<Sample, ISupportErrorInfo>(),
            ComEntry<Sample, IDerived>(),
            ComAlias<Sample, IDerived>(IBase::kIid),
            ComEntry<Sample, IOther>(),
            ComEntry<Sample, IProvideClassInfo2>(),
            ComAlias<Sample, IProvideClassInfo2>(IID_IProvideClassInfo),
        };
        return map;
    }

    HRESULT FinalConstruct()
    {
        // References taken and dropped here must not destroy the object.
        AddRefThroughInterface();
        // Thrown after the balanced reference pair, so the failure tests also cover an object
        // whose count has already gone up and down.
        if (script->throwInFinalConstruct)
            throw std::runtime_error("construction failed");
        return script->finalConstruct;
    }
    void FinalRelease()
    {
        ++script->finalReleases;
        // Read before the reference pair below, so it is the value that the teardown itself had
        // set.
        script->refCountSeenInFinalRelease = refCount_.load();
        // A reference taken and dropped during teardown must not start a second teardown.
        static_cast<IOther*>(this)->AddRef();
        static_cast<IOther*>(this)->Release();
    }

    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override
    {
        return iid == IDerived::kIid || iid == IOther::kIid ? S_OK : S_FALSE;
    }
    HRESULT BaseValue(LONG* value) override
    {
        *value = 1;
        // BaseValue gives 1 and DerivedValue gives 2, so a call that lands in the wrong one of the
        // two shows in the value.
        return S_OK;
    }
    HRESULT DerivedValue(LONG* value) override
    {
        *value = 2;
        return S_OK;
    }
    HRESULT Reenter(LONG depth) override
    {
        // Held until the return expression has been evaluated, nested call included. Reenter(3)
        // thus takes the lock at depths 3, 2, 1 and 0, four levels on one thread, and a lock that
        // is not re-entrant would hang at the second.
        platform::com::ObjectLock hold(*this);
        return depth == 0 ? S_OK : Reenter(depth - 1);
    }

protected:
    // Protected, so only a derived class such as ComObject<Sample> can destroy a Sample. It also
    // counts objects whose creation failed.
    ~Sample() { ++script->destroyed; }

private:
    void AddRefThroughInterface()
    {
        static_cast<IOther*>(this)->AddRef();
        static_cast<IOther*>(this)->Release();
    }
};

class ComObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        script = &script_;
        // The module count belongs to the process and need not be 0 here, so tests check
        // differences from this value.
        locksBefore_ = ComModule::Instance().LockCount();
    }
    void TearDown() override
    {
        // The test body's local ComPtrs are destroyed before TearDown runs, so a difference here
        // means a lock that the test's objects or LockServer calls did not give back.
        EXPECT_EQ(ComModule::Instance().LockCount(), locksBefore_);
        script = nullptr;
    }

    Script script_;
    LONG locksBefore_ = 0;
};

TEST_F(ComObjectTest, InterfaceMapIdentityAndAliases)
{
    ComPtr<IUnknown> identity;
    ASSERT_EQ(ComObject<Sample>::CreateInstance(nullptr, IID_IUnknown, identity.putVoid()), S_OK);
    // A live object holds one lock on its module, however many references it has.
    EXPECT_EQ(ComModule::Instance().LockCount(), locksBefore_ + 1);

    ComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(identity->QueryInterface(ISupportErrorInfo::kIid, support.putVoid()), S_OK);
    // IUnknown answers with the first row, whatever interface it is asked through.
    EXPECT_EQ(static_cast<IUnknown*>(support.get()), identity.get());
    ComPtr<IDerived> derived;
    ASSERT_EQ(identity.As(&derived), S_OK);
    ComPtr<IUnknown> again;
    ASSERT_EQ(derived->QueryInterface(IID_IUnknown, again.putVoid()), S_OK);
    EXPECT_EQ(again.get(), identity.get());

    // The alias hands out the IDerived pointer for IBase.
    ComPtr<IBase> base;
    ASSERT_EQ(identity.As(&base), S_OK);
    EXPECT_EQ(static_cast<IBase*>(derived.get()), base.get());
    LONG value = 0;
    base->BaseValue(&value);
    EXPECT_EQ(value, 1);

    // Starts as a non-null value, so the check below proves that the failed query wrote null.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(identity->QueryInterface(IID_IDispatch, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    // IDerived is in the map, so the error can come only from the null output pointer.
    EXPECT_EQ(identity->QueryInterface(IDerived::kIid, nullptr), E_POINTER);

    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IOther::kIid), S_OK);
    // The object does implement ISupportErrorInfo, but InterfaceSupportsErrorInfo accepts only
    // IDerived and IOther.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(ISupportErrorInfo::kIid), S_FALSE);

    ComPtr<IOther> other;
    ASSERT_EQ(identity.As(&other), S_OK);
    EXPECT_EQ(other->Reenter(3), S_OK); // the object lock is re-entrant

    // No type information on this platform: the class-info members answer E_NOTIMPL.
    ComPtr<IProvideClassInfo> classInfo;
    ComPtr<IProvideClassInfo2> classInfo2;
    ASSERT_EQ(identity.As(&classInfo), S_OK);
    ASSERT_EQ(identity.As(&classInfo2), S_OK);
    // Equal because the IProvideClassInfo row is an alias for the IProvideClassInfo2 pointer.
    EXPECT_EQ(classInfo.get(), static_cast<IProvideClassInfo*>(classInfo2.get()));
    ITypeInfo* typeInfo = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_EQ(classInfo->GetClassInfo(&typeInfo), E_NOTIMPL);
    EXPECT_EQ(typeInfo, nullptr);
}

TEST_F(ComObjectTest, ReferenceCountsAndTeardownOrder)
{
    // This form of CreateInstance hands out the object without a reference. The caller must take
    // the first one, and the Release that returns the count to 0 destroys the object.
    ComObject<Sample>* object = nullptr;
    ASSERT_EQ(ComObject<Sample>::CreateInstance(&object), S_OK);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->AddRef(), 1u); // created with count 0
    EXPECT_EQ(object->AddRef(), 2u);
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_EQ(script_.finalReleases, 0);
    EXPECT_EQ(object->Release(), 0u);
    // Stays at 1 although FinalRelease itself takes and drops a reference: the count is negative
    // by then, so that inner Release does not reach 0 a second time.
    EXPECT_EQ(script_.finalReleases, 1);
    EXPECT_EQ(script_.destroyed, 1);
    EXPECT_LT(script_.refCountSeenInFinalRelease, 0); // marked as being destroyed
}

TEST_F(ComObjectTest, ConcurrentCountsEndInOneTeardown)
{
    // Keeps the count at 1 or more while the threads run, since they share a raw pointer and hold
    // no reference between rounds.
    ComPtr<IOther> other;
    ASSERT_EQ(ComObject<Sample>::CreateInstance(nullptr, IOther::kIid, other.putVoid()), S_OK);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([raw = other.get()] {
            // Four threads make 40000 balanced pairs. A lost decrement would leave the object
            // alive after the reset below, and a lost increment could destroy it while threads
            // still use it.
            for (int i = 0; i < 10000; ++i) {
                raw->AddRef();
                raw->Release();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // Read after the joins, so the threads' work is complete and the only reference left is the
    // one in other.
    EXPECT_EQ(script_.destroyed, 0);
    other.reset();
    EXPECT_EQ(script_.destroyed, 1);
}

TEST_F(ComObjectTest, FailedCreationLeavesNoObjectAndNoModuleLock)
{
    struct Row {
        const char* name;
        HRESULT finalConstruct;
        bool throws;
        IUnknown* outer;
        HRESULT expected;
        // The outer-unknown row expects 0 because that request is refused before a Sample exists.
        // In the other rows the object was built and has to be destroyed again.
        int destroyed;
    };
    IUnknown* const someOuter = reinterpret_cast<IUnknown*>(0x1000); // never called
    const Row rows[] = {
        {"failing FinalConstruct", E_FAIL, false, nullptr, E_FAIL, 1},
        {"FinalConstruct with its own code", static_cast<HRESULT>(0x80044000U), false, nullptr,
         static_cast<HRESULT>(0x80044000U), 1},
        {"throwing FinalConstruct", S_OK, true, nullptr, E_FAIL, 1},
        {"outer unknown", S_OK, false, someOuter, CLASS_E_NOAGGREGATION, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Assigns into the same Script that the global points to, so each row starts with zeroed
        // counts and the pointer stays valid.
        script_ = Script{};
        script_.finalConstruct = row.finalConstruct;
        script_.throwInFinalConstruct = row.throws;
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(ComObject<Sample>::CreateInstance(row.outer, IID_IUnknown, &out), row.expected);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(script_.destroyed, row.destroyed);
        // Checked for each row, so a lock left behind is reported under the row that caused it.
        EXPECT_EQ(ComModule::Instance().LockCount(), locksBefore_);
    }
    // An object nobody could take (no such interface) is destroyed again too.
    script_ = Script{};
    // Here FinalConstruct succeeds and the interface query fails, so the object never gets an
    // owner who could release it.
    void* out = nullptr;
    EXPECT_EQ(ComObject<Sample>::CreateInstance(nullptr, IID_IDispatch, &out), E_NOINTERFACE);
    EXPECT_EQ(script_.destroyed, 1);
}

TEST_F(ComObjectTest, FactoryLocksServerAndDllHelpers)
{
    auto& factory = platform::com::ClassFactory<Sample>::Instance();
    // Locks held from before the test keep the module loaded, so S_OK can be expected only when
    // the starting count was 0.
    EXPECT_EQ(platform::com::ModuleCanUnloadNow(), locksBefore_ == 0 ? S_OK : S_FALSE);
    factory.LockServer(1);
    EXPECT_EQ(platform::com::ModuleCanUnloadNow(), S_FALSE);
    factory.LockServer(0);

    constexpr CLSID kSampleClass = platform::MakeGuid("6C1E0A01-0000-4000-8000-0000000000C1");
    const platform::com::ComClassEntry classes[] = {
        {kSampleClass, "Test.Sample.1", &platform::com::ClassFactory<Sample>::GetClassObject},
    };
    // The class identifier asked for next, IID_IClassFactory, is not in the table, which holds
    // kSampleClass alone. The non-null start value shows that the failure clears the output.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(platform::com::ModuleGetClassObject(classes, IID_IClassFactory, IID_IClassFactory, &out),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(platform::com::ModuleGetClassObject(classes, kSampleClass, IID_IClassFactory, nullptr), E_POINTER);
    ComPtr<IClassFactory> classObject;
    ASSERT_EQ(platform::com::ModuleGetClassObject(classes, kSampleClass, IID_IClassFactory, classObject.putVoid()), S_OK);
    EXPECT_EQ(classObject.get(), &factory); // one cached factory

    ComPtr<IOther> other;
    ASSERT_EQ(classObject->CreateInstance(nullptr, IOther::kIid, other.putVoid()), S_OK);
    EXPECT_EQ(platform::com::ModuleCanUnloadNow(), S_FALSE);
    other.reset();
    // classObject still refers to the factory here. With a starting count of 0 the answer must
    // nevertheless be S_OK: a reference to the factory does not hold the module, while a live
    // object or LockServer(1) does.
    EXPECT_EQ(platform::com::ModuleCanUnloadNow(), locksBefore_ == 0 ? S_OK : S_FALSE);
}

// A library's own class: it names the module that library answers DllCanUnloadNow from.
class LibraryObject : public ComObjectRoot, public IOther {
public:
    static ComModule& Module()
    {
        // A function static, so each call gives the same module and the objects and the factory of
        // this class count in one place.
        static ComModule module;
        return module;
    }
    static std::span<const ComInterfaceEntry> InterfaceMap()
    {
        static constexpr std::array map{ComEntry<LibraryObject, IOther>()};
        return map;
    }
    HRESULT Reenter(LONG) override { return S_OK; }

protected:
    ~LibraryObject() = default;
};

TEST_F(ComObjectTest, AClassNamingItsModuleCountsThereAlone)
{
    ComModule& library = LibraryObject::Module();
    ComPtr<IOther> object;
    ASSERT_EQ(ComObject<LibraryObject>::CreateInstance(nullptr, IOther::kIid, object.putVoid()), S_OK);
    EXPECT_EQ(library.CanUnloadNow(), S_FALSE);
    EXPECT_EQ(ComModule::Instance().LockCount(), locksBefore_);
    object.reset();
    EXPECT_EQ(library.CanUnloadNow(), S_OK);

    // The factory follows the class's choice too: its LockServer counts in the library's module
    // and leaves the process's count alone.
    auto& factory = platform::com::ClassFactory<LibraryObject>::Instance();
    factory.LockServer(1);
    EXPECT_EQ(library.CanUnloadNow(), S_FALSE);
    EXPECT_EQ(ComModule::Instance().LockCount(), locksBefore_);
    factory.LockServer(0);
    EXPECT_EQ(library.CanUnloadNow(), S_OK);

    // Objects of the process's module (an error object here) do not hold the library.
    ComPtr<ICreateErrorInfo> error;
    ASSERT_EQ(CreateErrorInfo(error.put()), S_OK);
    EXPECT_EQ(ComModule::Instance().LockCount(), locksBefore_ + 1);
    EXPECT_EQ(library.CanUnloadNow(), S_OK);
}

// The hashed map answers every identifier as the row-by-row search does: the first row of an
// identifier wins (also one that answers null), identifiers that share a probe are told apart, a
// map too long to hash is searched row by row; each answer adds one reference.
namespace index_rows {

// Only counts: Release never deletes, so the test can leave references open and read the totals.
// The objects live in an array on the stack, and the plain counter is enough because one thread
// uses them.
struct Counted : IUnknown {
    HRESULT QueryInterface(REFIID, void**) override { return E_NOTIMPL; }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    ULONG refs = 0;
};

constexpr size_t kRows = 200;
using Objects = std::array<Counted, kRows>;

// Every seventeenth row answers null, as a row for an interface the object does not have now.
template <size_t Row>
IUnknown* Answer(void* object)
{
    // Rows 16, 33, 50 and so on answer null. The row is a template argument because a map entry's
    // function receives only the object pointer and could not learn its row otherwise.
    return Row % 17 == 16 ? nullptr : &(*static_cast<Objects*>(object))[Row];
}

// Expands to one Answer function per row, so that answers[row] is the function for that row.
template <size_t... Rows>
constexpr std::array<IUnknown* (*)(void*), kRows> Answers(std::index_sequence<Rows...>)
{
    return {&Answer<Rows>...};
}

} // namespace index_rows

TEST(InterfaceIndex, AnswersAsTheRowByRowSearch)
{
    using namespace index_rows;
    constexpr auto answers = Answers(std::make_index_sequence<kRows>());
    // Identifiers that differ in one byte of Data1 or of Data4, so many share a slot.
    std::array<IID, kRows + 8> ids{};
    // Produces 208 different identifiers. Even positions add to Data1, so 2 ends it in 0A03; odd
    // positions set Data4[6], which is 0 in IBase's identifier, so 3 makes it 3. Position 0 is
    // IBase's identifier unchanged.
    for (size_t i = 0; i < ids.size(); ++i) {
        ids[i] = IBase::kIid;
        if (i % 2 == 0)
            ids[i].Data1 += static_cast<uint32_t>(i);
        else
            ids[i].Data4[6] = static_cast<uint8_t>(i);
    }
    const struct Case {
        size_t rows;
        // With 6 rows and 4 identifiers, rows 4 and 5 repeat the identifiers of rows 0 and 1 and
        // must never answer.
        size_t distinct; // row r answers for ids[r % distinct]
    } cases[] = {{1, 1}, {6, 4}, {64, 64}, {128, 100}, {129, 129}, {200, 150}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows of " << c.distinct << " identifiers");
        std::vector<ComInterfaceEntry> map;
        for (size_t row = 0; row < c.rows; ++row)
            map.push_back({&ids[row % c.distinct], answers[row]});
        const platform::com::InterfaceIndex index(map);
        // New objects for each case, so the counts start at 0.
        Objects objects;
        // Asks for eight identifiers beyond those in the map, so that misses are compared as well.
        // The largest case needs 158 of the 208.
        std::vector<IID> asked(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(c.distinct + 8));
        asked.push_back(IID_IUnknown);
        for (const IID& iid : asked) {
            void* hashed = reinterpret_cast<void*>(1);
            void* searched = reinterpret_cast<void*>(1);
            const HRESULT fromIndex = index.Query(&objects, iid, &hashed);
            const HRESULT fromSearch = platform::com::QueryInterfaceFromMap(&objects, map, iid, &searched);
            ASSERT_EQ(fromIndex, fromSearch) << platform::GuidToString(iid);
            ASSERT_EQ(hashed, searched) << platform::GuidToString(iid);
        }
        // Each identifier is asked once through the index and once through the search, which gives
        // 2 references. Row 0 also answers IID_IUnknown, which gives 4. In the case of 128 rows
        // and 100 identifiers, row 116 repeats the identifier of row 16 and would answer non-null,
        // but row 16 comes first with its null, so both stay at 0.
        for (size_t row = 0; row < c.rows; ++row)
            EXPECT_EQ(objects[row].refs, row < c.distinct && row % 17 != 16 ? (row == 0 ? 4u : 2u) : 0u) << row;
        EXPECT_EQ(index.Query(&objects, ids[0], nullptr), E_POINTER);
    }
}

TEST(ModulePath, NamesTheLoadedFile)
{
    // An address inside the platform library gives its full path.
    const std::string path = platform::com::ModulePath(reinterpret_cast<const void*>(&platform::com::ModuleCanUnloadNow));
    // An assertion, because front() below must not be called on an empty string.
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_NE(path.find("libhalqplatform.so"), std::string::npos) << path;
    EXPECT_EQ(platform::com::ModulePath(nullptr), "");
}

TEST(Guid, TextFormsRoundTrip)
{
    // Written in lower case without braces; the text made from it has upper case and braces.
    constexpr GUID guid = platform::MakeGuid("47ed5184-a398-11d4-ba58-000064657374");
    EXPECT_EQ(platform::GuidToString(guid), "{47ED5184-A398-11D4-BA58-000064657374}");
    GUID parsed{};
    ASSERT_TRUE(platform::GuidFromString("{47ED5184-A398-11D4-BA58-000064657374}", &parsed));
    EXPECT_EQ(parsed, guid);
    // Two braces, 32 digits and 4 hyphens make 38 characters, and the terminator makes 39. A
    // buffer of 38 is therefore refused with 0 and not filled with a cut text.
    OLECHAR wide[39];
    EXPECT_EQ(StringFromGUID2(guid, wide, 39), 39);
    EXPECT_EQ(std::u16string(wide), u"{47ED5184-A398-11D4-BA58-000064657374}");
    EXPECT_EQ(StringFromGUID2(guid, wide, 38), 0);
    // The third text has the 36 characters of the form without braces, and the last two have the
    // 38 of the form with braces, so a length check alone would let them through.
    for (const char* bad : {"", "{47ED5184-A398-11D4-BA58-000064657374", "47ED5184A398-11D4-BA58-000064657374x",
                            "{47ED5184-A398-11D4-BA58-00006465737G}", "(47ED5184-A398-11D4-BA58-000064657374)"}) {
        SCOPED_TRACE(bad);
        // Starts with a real value, so the comparison shows that a failed parse leaves the output
        // as it was.
        GUID untouched = guid;
        EXPECT_FALSE(platform::GuidFromString(bad, &untouched));
        EXPECT_EQ(untouched, guid);
    }
}

} // namespace

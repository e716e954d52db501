/*
 * Tests the COM runtime calls a client makes: initialization per thread, creation by class
 * identifier, and the table that passes interface pointers between threads by cookie. A static
 * registration makes the Counter class known before the tests run, but a thread must still
 * initialize itself before it can create anything, including the interface table. Most checks are
 * on exact reference counts and results, since a leaked or missing reference shows only there.
 */
#include <array>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "CountedObject.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/GlobalInterfaceTable.h"

namespace {

using platform::com::ComEntry;
using platform::com::ComInterfaceEntry;
using platform::com::ComPtr;
using platform::testing::CountedObject;

struct ICounter : IUnknown {
    static constexpr IID kIid = platform::MakeGuid("0B8E6C10-5A2F-4C3D-9E1B-7A6F5E4D3C21");
    virtual HRESULT Increment(LONG* now) = 0;

protected:
    ~ICounter() = default;
};

// The object lock guards value_, so one Counter may be used from several threads at once.
class Counter : public platform::com::ComObjectRoot, public ICounter {
public:
    static std::span<const ComInterfaceEntry> InterfaceMap()
    {
        static constexpr std::array map{ComEntry<Counter, ICounter>()};
        return map;
    }
    HRESULT Increment(LONG* now) override
    {
        // Covers both the increment and the copy to the caller, so no increment is lost and no two
        // calls get the same number. The test with several threads depends on this for its exact
        // total.
        platform::com::ObjectLock hold(*this);
        *now = ++value_;
        return S_OK;
    }

protected:
    ~Counter() = default;

private:
    LONG value_ = 0;
};

constexpr CLSID kCounterClass = platform::MakeGuid("0B8E6C10-5A2F-4C3D-9E1B-7A6F5E4D3CC1");
// Not registered, except by a temporary registration inside one test.
constexpr CLSID kUnknownClass = platform::MakeGuid("0B8E6C10-5A2F-4C3D-9E1B-7A6F5E4D3CC2");

// As a linked-in library registers its classes: a static object, registered while loaded.
const platform::com::ClassRegistration counterRegistration(
    {kCounterClass, "HalqTest.Counter.1", &platform::com::ClassFactory<Counter>::GetClassObject});

// Initializes the calling thread for the test's lifetime.
struct ComThread {
    // Declare it before the ComPtrs of the same scope: locals are destroyed in reverse order, so
    // the interfaces are released before the thread uninitializes.
    explicit ComThread(DWORD mode = COINIT_MULTITHREADED) { result = CoInitializeEx(nullptr, mode); }
    ~ComThread()
    {
        // S_FALSE is a success too and has to be balanced. A refusal with RPC_E_CHANGED_MODE was
        // not counted, and an uninitialize for it would take away another caller's initialization.
        if (SUCCEEDED(result))
            CoUninitialize();
    }
    HRESULT result;
};

TEST(CoInitializeEx, SequencesPerThread)
{
    // Each row runs on a fresh thread: the calls and the results they must give.
    struct Call {
        bool initialize; // else CoUninitialize
        DWORD mode;
        HRESULT expected; // for initialize calls
    };
    struct Row {
        const char* name;
        std::vector<Call> calls;
        // Whether an initialization is still in force after the calls. For example, two successes
        // and one uninitialize leave one, so true.
        bool initializedAtEnd;
    };
    const Row rows[] = {
        {"first, then counted", {{true, COINIT_MULTITHREADED, S_OK}, {true, COINIT_MULTITHREADED, S_FALSE}}, true},
        {"other mode refused",
         {{true, COINIT_APARTMENTTHREADED, S_OK}, {true, COINIT_MULTITHREADED, RPC_E_CHANGED_MODE}}, true},
        {"flags besides the mode ignored",
         {{true, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE, S_OK}, {true, COINIT_APARTMENTTHREADED, S_FALSE}},
         true},
        {"balanced calls uninitialize",
         {{true, COINIT_MULTITHREADED, S_OK}, {true, COINIT_MULTITHREADED, S_FALSE}, {false, 0, S_OK}, {false, 0, S_OK}},
         false},
        {"one uninitialize per success",
         {{true, COINIT_MULTITHREADED, S_OK}, {true, COINIT_MULTITHREADED, S_FALSE}, {false, 0, S_OK}}, true},
        {"a refusal is not counted",
         {{true, COINIT_MULTITHREADED, S_OK}, {true, COINIT_APARTMENTTHREADED, RPC_E_CHANGED_MODE}, {false, 0, S_OK}},
         false},
        {"new mode after full uninitialize",
         {{true, COINIT_MULTITHREADED, S_OK}, {false, 0, S_OK}, {true, COINIT_APARTMENTTHREADED, S_OK}}, true},
        {"stray uninitialize does nothing", {{false, 0, S_OK}, {true, COINIT_MULTITHREADED, S_OK}}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<HRESULT> results;
        HRESULT createResult = S_OK;
        // Several rows end with the thread still initialized. A new thread for each row keeps that
        // state out of the next one.
        std::thread thread([&] {
            for (const Call& call : row.calls) {
                if (call.initialize)
                    results.push_back(CoInitializeEx(nullptr, call.mode));
                else
                    CoUninitialize();
            }
            void* out = nullptr;
            // Creation works only on an initialized thread, so its result shows what the calls
            // left behind without reading any internal count.
            createResult = CoCreateInstance(kCounterClass, nullptr, CLSCTX_INPROC_SERVER, ICounter::kIid, &out);
            if (out != nullptr)
                static_cast<IUnknown*>(out)->Release();
        });
        // After the join the results can be read here without a lock.
        thread.join();
        size_t next = 0;
        for (const Call& call : row.calls) {
            // results has entries for initialize calls only, so its position advances separately
            // from the list of calls.
            if (call.initialize) {
                EXPECT_EQ(results[next], call.expected) << "initialize call " << next;
                ++next;
            }
        }
        EXPECT_EQ(createResult, row.initializedAtEnd ? S_OK : CO_E_NOTINITIALIZED);
    }
    // The first parameter is reserved and must be null. The call fails, so this thread needs no
    // CoUninitialize.
    EXPECT_EQ(CoInitializeEx(reinterpret_cast<void*>(1), COINIT_MULTITHREADED), E_INVALIDARG);
}

TEST(CoCreateInstance, ClassTableAnswers)
{
    void* out = reinterpret_cast<void*>(1);
    // Runs on a thread of its own, which has certainly not been initialized, whatever the test's
    // main thread did before.
    std::thread uninitialized([&] {
        EXPECT_EQ(CoCreateInstance(kCounterClass, nullptr, CLSCTX_INPROC_SERVER, ICounter::kIid, &out),
                  CO_E_NOTINITIALIZED);
    });
    uninitialized.join();
    EXPECT_EQ(out, nullptr);

    ComThread com;
    ASSERT_EQ(com.result, S_OK);
    EXPECT_EQ(CoCreateInstance(kUnknownClass, nullptr, CLSCTX_INPROC_SERVER, ICounter::kIid, &out), REGDB_E_CLASSNOTREG);
    // The class is registered, but only as an in-process server, so a request limited to a local
    // server does not find it. CLSCTX_ALL further down includes the in-process kind and succeeds.
    EXPECT_EQ(CoCreateInstance(kCounterClass, nullptr, CLSCTX_LOCAL_SERVER, ICounter::kIid, &out), REGDB_E_CLASSNOTREG);
    IUnknown* const outer = reinterpret_cast<IUnknown*>(0x1000); // never called
    EXPECT_EQ(CoCreateInstance(kCounterClass, outer, CLSCTX_INPROC_SERVER, IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(CoCreateInstance(kCounterClass, nullptr, CLSCTX_ALL, ICounter::kIid, nullptr), E_POINTER);

    ComPtr<ICounter> counter;
    ASSERT_EQ(CoCreateInstance(kCounterClass, nullptr, CLSCTX_ALL, ICounter::kIid, counter.putVoid()), S_OK);
    LONG now = 0;
    counter->Increment(&now);
    EXPECT_EQ(now, 1);

    LPOLESTR progId = nullptr;
    ASSERT_EQ(ProgIDFromCLSID(kCounterClass, &progId), S_OK);
    EXPECT_EQ(std::u16string(progId), u"HalqTest.Counter.1");
    // The runtime allocated this string and the caller has to free it.
    CoTaskMemFree(progId);
    EXPECT_EQ(ProgIDFromCLSID(kUnknownClass, &progId), REGDB_E_CLASSNOTREG);
    // Before the failed call progId still held the address of the freed string, so null here
    // proves that the failure overwrote it.
    EXPECT_EQ(progId, nullptr);

    // Only one class per id; a registration lasts as long as its object.
    EXPECT_EQ(platform::com::RegisterComClass({kCounterClass, "Other.1", &platform::com::ClassFactory<Counter>::GetClassObject}),
              E_FAIL);
    {
        platform::com::ClassRegistration temporary(
            {kUnknownClass, "HalqTest.Temporary.1", &platform::com::ClassFactory<Counter>::GetClassObject});
        ASSERT_TRUE(temporary.registered());
        // Declared after the registration, so the object is released before the class is taken out
        // of the table again.
        ComPtr<ICounter> made;
        EXPECT_EQ(CoCreateInstance(kUnknownClass, nullptr, CLSCTX_INPROC_SERVER, ICounter::kIid, made.putVoid()), S_OK);
    }
    EXPECT_EQ(CoCreateInstance(kUnknownClass, nullptr, CLSCTX_INPROC_SERVER, ICounter::kIid, &out), REGDB_E_CLASSNOTREG);
}

// The calling thread must already be initialized, because the table is itself obtained through
// CoCreateInstance. A failure is recorded and an empty pointer returned; a fatal assertion cannot
// be used in a function that returns a value.
ComPtr<IGlobalInterfaceTable> globalTable()
{
    ComPtr<IGlobalInterfaceTable> table;
    EXPECT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                               table.putVoid()),
              S_OK);
    return table;
}

TEST(GlobalInterfaceTable, ExactCountsAndCookies)
{
    ComThread com;
    ComPtr<IGlobalInterfaceTable> table = globalTable();
    ASSERT_TRUE(table);
    EXPECT_EQ(globalTable().get(), table.get()); // one per process

    std::atomic<int> destroyed = 0;
    // The object starts with one reference, which belongs to this test and is given back by the
    // Release near the end.
    auto* object = new CountedObject(&destroyed);
    DWORD first = 0;
    ASSERT_EQ(table->RegisterInterfaceInGlobal(object, CountedObject::kIid, &first), S_OK);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(object->count, 2); // the table's reference

    ComPtr<IUnknown> got;
    // The caller gets a reference of its own beside the table's, hence 3, and resetting got
    // returns the count to 2.
    ASSERT_EQ(table->GetInterfaceFromGlobal(first, CountedObject::kIid, got.putVoid()), S_OK);
    EXPECT_EQ(got.get(), object);
    EXPECT_EQ(object->count, 3);
    got.reset();
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(table->GetInterfaceFromGlobal(first, IID_IDispatch, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(object->count, 2); // the failed request left no reference

    ASSERT_EQ(table->RevokeInterfaceFromGlobal(first), S_OK);
    EXPECT_EQ(object->count, 1);
    // The cookie died with the first revoke, so neither a second revoke nor a lookup can reach the
    // object through it.
    EXPECT_EQ(table->RevokeInterfaceFromGlobal(first), E_INVALIDARG);
    EXPECT_EQ(table->GetInterfaceFromGlobal(first, IID_IUnknown, &none), E_INVALIDARG);
    // Registration never gives out 0, so 0 can stand for no cookie.
    EXPECT_EQ(table->RevokeInterfaceFromGlobal(0), E_INVALIDARG);

    // A revoked cookie is never given again.
    DWORD second = 0;
    ASSERT_EQ(table->RegisterInterfaceInGlobal(object, IID_IUnknown, &second), S_OK);
    EXPECT_NE(second, first);
    EXPECT_NE(second, 0u);
    ASSERT_EQ(table->RevokeInterfaceFromGlobal(second), S_OK);

    DWORD cookie = 7;
    EXPECT_EQ(table->RegisterInterfaceInGlobal(nullptr, IID_IUnknown, &cookie), E_INVALIDARG);
    EXPECT_EQ(table->RegisterInterfaceInGlobal(object, IID_IUnknown, nullptr), E_INVALIDARG);
    // Neither refused registration kept a reference: a null output pointer must be rejected
    // without leaving an entry that nobody could revoke.
    EXPECT_EQ(object->count, 1);
    object->Release();
    EXPECT_EQ(destroyed, 1);
}

// Releases re-enter the table: the table's lock must not be held while they run.
struct ReentrantObject final : IUnknown {
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (iid != IID_IUnknown)
            return E_NOINTERFACE;
        AddRef();
        *out = this;
        return S_OK;
    }
    ULONG AddRef() override { return ++count; }
    // Never deletes, since the test keeps the object on its stack; the initial count of 1 stands
    // for that owner. Dropping from 2 to 1 therefore means that the table has let go.
    ULONG Release() override
    {
        const ULONG left = --count;
        if (left == 1 && table) {
            // The table's reference is gone: use the table from inside Release (once).
            IGlobalInterfaceTable* const used = std::exchange(table, nullptr);
            DWORD cookie = 0;
            reentered = used->RegisterInterfaceInGlobal(this, IID_IUnknown, &cookie) == S_OK &&
                        used->RevokeInterfaceFromGlobal(cookie) == S_OK;
        }
        return left;
    }
    std::atomic<ULONG> count{1};
    IGlobalInterfaceTable* table = nullptr;
    bool reentered = false;
};

TEST(GlobalInterfaceTable, ReleaseRunsOutsideTheLock)
{
    ComThread com;
    ComPtr<IGlobalInterfaceTable> table = globalTable();
    ReentrantObject object;
    DWORD cookie = 0;
    ASSERT_EQ(table->RegisterInterfaceInGlobal(&object, IID_IUnknown, &cookie), S_OK);
    // Set only after registration, so a Release made while registering cannot trigger the nested
    // calls early.
    object.table = table.get();
    ASSERT_EQ(table->RevokeInterfaceFromGlobal(cookie), S_OK); // would deadlock if held
    EXPECT_TRUE(object.reentered);
    // Back to the stack owner's reference: the nested registration was fully undone.
    EXPECT_EQ(object.count, 1u);
}

TEST(GlobalInterfaceTable, CreatedObjectPassesBetweenThreads)
{
    // The end-to-end use: a class created through CoCreateInstance on one thread, registered in the
    // table, used from other threads that get it back by cookie, then revoked.
    ComThread com;
    ComPtr<ICounter> counter;
    ASSERT_EQ(CoCreateInstance(kCounterClass, nullptr, CLSCTX_INPROC_SERVER, ICounter::kIid, counter.putVoid()), S_OK);
    ComPtr<IGlobalInterfaceTable> table = globalTable();
    DWORD cookie = 0;
    ASSERT_EQ(table->RegisterInterfaceInGlobal(counter.get(), ICounter::kIid, &cookie), S_OK);

    constexpr int kThreads = 4;
    constexpr int kIncrements = 250;
    std::atomic<int> failures = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Captures the locals by reference, which is valid because every thread is joined before
        // the test returns.
        threads.emplace_back([&] {
            // Initialization is per thread, so the one made by the test does not cover this
            // thread, and globalTable() would fail without it.
            ComThread threadCom;
            ComPtr<IGlobalInterfaceTable> threadTable = globalTable();
            for (int i = 0; i < kIncrements; ++i) {
                // Scoped to one round, so the reference from the lookup is dropped before the next
                // one.
                ComPtr<ICounter> mine;
                if (FAILED(threadTable->GetInterfaceFromGlobal(cookie, ICounter::kIid, mine.putVoid()))) {
                    // Counted and checked once after the joins, so the failing rounds of all
                    // threads appear as one number.
                    ++failures;
                    continue;
                }
                LONG now = 0;
                mine->Increment(&now);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    LONG now = 0;
    counter->Increment(&now);
    // 4 threads times 250 rounds, plus the increment just above, makes 1001. A lower number means
    // a failed round or a lost update.
    EXPECT_EQ(now, kThreads * kIncrements + 1);

    // Ours and the table's references only.
    EXPECT_EQ(counter->AddRef(), 3u);
    counter->Release();
    ASSERT_EQ(table->RevokeInterfaceFromGlobal(cookie), S_OK);
    EXPECT_EQ(counter->AddRef(), 2u);
    counter->Release();
}

} // namespace

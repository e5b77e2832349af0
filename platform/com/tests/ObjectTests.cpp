/*
 * Checks the object model of the COM layer from a client's side: reference counts, identity,
 * aggregation, per-thread initialisation, class registration and dispatch names. Square and Inner
 * raise g_alive when built and lower it when destroyed, so a test can tell whether an object
 * really died, while a ComModule counts what still keeps a server loaded. The ComObjects fixture
 * initialises COM before each of its tests and afterwards expects g_alive back at 0, so a test
 * there must release whatever it creates. The plain TEST cases go without the fixture, because one
 * steps through initialisation itself and the other creates its object directly.
 */
#include "platform/com/ComPtr.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/ComServer.h"
#include "platform/com/Dispatch.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using platform::com::ComModule;
using platform::com::ComObject;
using platform::com::ComPtr;
using platform::com::createObject;

struct IShape : IUnknown {
    static constexpr IID iid = platform::com::guid("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
    virtual HRESULT Sides(LONG* n) = 0;

protected:
    // Protected and not virtual: deleting through an interface pointer does not compile, so
    // Release is a client's way to end an object.
    ~IShape() = default;
};

struct IColour : IUnknown {
    static constexpr IID iid = platform::com::guid("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F1}");
    virtual HRESULT Red(LONG* r) = 0;

protected:
    ~IColour() = default;
};

// A plain int without a lock, so counted objects must be built and destroyed on one thread at a
// time.
int g_alive = 0;

// Both interfaces derive from IUnknown separately, so a Square contains two IUnknown bases. That
// is what makes the identity check in the first test meaningful.
class Square final : public ComObject<Square, IShape, IColour> {
public:
    Square() { ++g_alive; }
    ~Square() override { --g_alive; }
    // The comma operator stores the value first and then returns S_OK. The pointer is not checked,
    // so callers must pass a valid one.
    HRESULT Sides(LONG* n) override { return *n = 4, S_OK; }
    HRESULT Red(LONG* r) override { return *r = 255, S_OK; }
};

class Inner final : public ComObject<Inner, IShape> {
public:
    // Opts in to being created with an outer object. Square has no such member and is refused
    // below.
    static constexpr bool kAggregatable = true;
    Inner() { ++g_alive; }
    ~Inner() override { --g_alive; }
    HRESULT Sides(LONG* n) override { return *n = 3, S_OK; }
};

constexpr CLSID kSquareClass = platform::com::guid("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F2}");

class ComObjects : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override {
        CoUninitialize();
        EXPECT_EQ(g_alive, 0) << "an object outlived its last reference";
    }
    // A fixture member, so it outlives the holders local to a test body, whose objects count on
    // it.
    ComModule module;
};

TEST_F(ComObjects, CountReferencesAndDieOnTheLastRelease) {
    IShape* shape = nullptr;
    // Creation hands out the first reference, which is why the AddRef below answers 2.
    ASSERT_EQ(createObject<Square>(module, nullptr, IShape::iid, reinterpret_cast<void**>(&shape)), S_OK);
    EXPECT_EQ(g_alive, 1);
    EXPECT_EQ(module.lockCount(), 1);
    EXPECT_EQ(module.canUnloadNow(), S_FALSE);
    EXPECT_EQ(shape->AddRef(), 2u);

    IColour* colour = nullptr;
    // A successful query adds the third reference, so the AddRef on the other interface answers 4.
    ASSERT_EQ(shape->QueryInterface(IColour::iid, reinterpret_cast<void**>(&colour)), S_OK);
    EXPECT_EQ(colour->AddRef(), 4u);  // one count for the whole object
    EXPECT_EQ(colour->Release(), 3u);
    LONG red = 0;
    colour->Red(&red);
    EXPECT_EQ(red, 255);

    // The identity is the same from every interface.
    IUnknown* a = nullptr;
    IUnknown* b = nullptr;
    // These two queries raise the count from 3 to 5; the releases after the comparison bring it
    // back to 4 and then 3.
    shape->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
    colour->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->Release(), 4u);
    EXPECT_EQ(b->Release(), 3u);

    // Starts out non-null so that the check below proves the refused query wrote null.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(shape->QueryInterface(IDispatch::iid, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);

    // Three references are left, from creation, AddRef and the query for IColour. The object must
    // survive until the third release.
    EXPECT_EQ(colour->Release(), 2u);
    EXPECT_EQ(shape->Release(), 1u);
    EXPECT_EQ(g_alive, 1);
    EXPECT_EQ(shape->Release(), 0u);
    EXPECT_EQ(g_alive, 0);
    EXPECT_EQ(module.canUnloadNow(), S_OK);
}

TEST_F(ComObjects, HolderReleasesItsReference) {
    {
        // The inner scope destroys all three holders before the counts are checked.
        ComPtr<IShape> shape;
        ASSERT_EQ(createObject<Square>(module, nullptr, IShape::iid, shape.putVoid()), S_OK);
        ComPtr<IColour> colour;
        ASSERT_EQ(shape.queryInterface(colour), S_OK);
        // The copy must take its own reference, or the three destructors would release more than
        // was acquired.
        ComPtr<IShape> copy = shape;
        EXPECT_EQ(g_alive, 1);
    }
    EXPECT_EQ(g_alive, 0);
    EXPECT_EQ(module.lockCount(), 0);
}

// A caller told E_NOINTERFACE has no pointer to release, so createObject must leave neither an
// object nor a module lock.
TEST_F(ComObjects, RefusedInterfaceLeavesNoObjectBehind) {
    void* p = nullptr;
    EXPECT_EQ(createObject<Square>(module, nullptr, IDispatch::iid, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(g_alive, 0);
    EXPECT_EQ(module.lockCount(), 0);
}

TEST_F(ComObjects, OnlyAggregatableClassesAcceptAnOuterObject) {
    ComPtr<IShape> outer;
    ASSERT_EQ(createObject<Square>(module, nullptr, IShape::iid, outer.putVoid()), S_OK);
    IUnknown* outerUnknown = nullptr;
    // Takes a reference beside the one in the holder; the last line of the test gives it back.
    outer->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&outerUnknown));

    void* p = nullptr;
    EXPECT_EQ(createObject<Square>(module, outerUnknown, IID_IUnknown, &p), CLASS_E_NOAGGREGATION);
    // Inner can be aggregated, but with an outer object the first interface asked for must be
    // IUnknown, so IShape is refused.
    EXPECT_EQ(createObject<Inner>(module, outerUnknown, IShape::iid, &p), CLASS_E_NOAGGREGATION);

    // An aggregated object hands its identity to the outer one and delegates its IUnknown.
    IUnknown* inner = nullptr;
    // This pointer is the inner object's own IUnknown, which counts for the inner object alone.
    // Interfaces queried from it delegate to the outer one.
    ASSERT_EQ(createObject<Inner>(module, outerUnknown, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
    IShape* innerShape = nullptr;
    ASSERT_EQ(inner->QueryInterface(IShape::iid, reinterpret_cast<void**>(&innerShape)), S_OK);
    IColour* viaInner = nullptr;
    EXPECT_EQ(innerShape->QueryInterface(IColour::iid, reinterpret_cast<void**>(&viaInner)), S_OK);  // the outer's
    LONG sides = 0;
    innerShape->Sides(&sides);
    EXPECT_EQ(sides, 3);
    viaInner->Release();
    innerShape->Release();  // goes to the outer object's count
    // Must come after innerShape is released: this drops the inner object's only own reference and
    // destroys what innerShape points into.
    EXPECT_EQ(inner->Release(), 0u);
    outerUnknown->Release();
}

// Not a fixture test, since SetUp would already have initialised the thread. The first two calls
// count, the S_FALSE one included, but the refused change of model does not, so two calls of
// CoUninitialize balance them.
TEST(ComInitialisation, IsCountedPerThreadAndKeepsItsModel) {
    EXPECT_FALSE(platform::com::threadInitialized());
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    // A new thread starts uninitialised whatever its creator did, and may choose the other model.
    std::thread other([] {
        EXPECT_FALSE(platform::com::threadInitialized());
        void* p = reinterpret_cast<void*>(1);
        EXPECT_EQ(CoCreateInstance(kSquareClass, nullptr, CLSCTX_ALL, IID_IUnknown, &p), CO_E_NOTINITIALIZED);
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        CoUninitialize();
    });
    other.join();
    CoUninitialize();
    EXPECT_TRUE(platform::com::threadInitialized());
    CoUninitialize();
    EXPECT_FALSE(platform::com::threadInitialized());
    CoUninitialize();  // one too many does no harm
    // S_OK with a different model shows that the surplus call left neither a negative count nor
    // the old model behind.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CoUninitialize();
}

TEST_F(ComObjects, FactoryRegisteredInTheProcessIsFoundFirst) {
    // Separate from the fixture's module, so its lock count covers just this factory and its
    // object.
    ComModule server;
    void* f = nullptr;
    ASSERT_EQ(platform::com::getClassObject(server, {{kSquareClass, &createObject<Square>}}, kSquareClass,
                                            IID_IClassFactory, &f),
              S_OK);
    auto* factory = static_cast<IClassFactory*>(f);
    // The factory pointer was copied out first, because this failing call is given the same
    // variable to write to.
    EXPECT_EQ(platform::com::getClassObject(server, {{kSquareClass, &createObject<Square>}}, GUID_NULL,
                                            IID_IClassFactory, &f),
              CLASS_E_CLASSNOTAVAILABLE);
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(kSquareClass, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    factory->Release();  // the process registration keeps its own reference

    ComPtr<IShape> shape;
    ASSERT_EQ(shape.createInstance(kSquareClass), S_OK);
    LONG sides = 0;
    shape->Sides(&sides);
    EXPECT_EQ(sides, 4);
    EXPECT_EQ(server.lockCount(), 2);  // the factory and the object
    // Both the object and the registration's hold on the factory must go before the server may
    // unload: the lock count falls from 2 to 0.
    shape.reset();
    ASSERT_EQ(CoRevokeClassObject(cookie), S_OK);
    EXPECT_EQ(server.canUnloadNow(), S_OK);
    // A cookie is good for one revocation.
    EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
}

}  // namespace

namespace {

// A dual interface answering its dispatch part from a member table, as a server does.
struct IReader : IDispatch {
    static constexpr IID iid = platform::com::guid("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F3}");
    virtual HRESULT Close() = 0;

protected:
    ~IReader() = default;
};

// ComObject is told of IReader alone, so a query for its base IDispatch has to be answered by
// queryExtra.
class Reader final : public ComObject<Reader, IReader> {
public:
    HRESULT GetTypeInfoCount(UINT* n) override { return platform::com::dispatchTypeInfoCount(n); }
    HRESULT GetTypeInfo(UINT i, LCID, ITypeInfo** t) override { return platform::com::dispatchTypeInfo(i, t); }
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT n, LCID, DISPID* ids) override {
        static constexpr platform::com::DispatchMember kMembers[] = {{u"OpenRead", 1}, {u"Close", 2}};
        return platform::com::dispatchIdsOfNames(kMembers, riid, names, n, ids);
    }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT Close() override { return S_OK; }

protected:
    void* queryExtra(REFIID riid) override { return riid == IID_IDispatch ? static_cast<IDispatch*>(this) : nullptr; }
};

TEST(Dispatch, OneTypeInfoAtIndexZeroAndMembersByName) {
    ComModule module;
    ComPtr<IReader> reader;
    ASSERT_EQ(createObject<Reader>(module, nullptr, IReader::iid, reader.putVoid()), S_OK);
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(reader.queryInterface(dispatch), S_OK);  // the base interface too
    UINT count = 0;
    EXPECT_EQ(dispatch->GetTypeInfoCount(nullptr), E_POINTER);
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    ComPtr<ITypeInfo> info;
    EXPECT_EQ(dispatch->GetTypeInfo(1, 0, info.put()), DISP_E_BADINDEX);
    EXPECT_EQ(info.get(), nullptr);
    EXPECT_EQ(dispatch->GetTypeInfo(0, 0, info.put()), S_OK);
    EXPECT_NE(info.get(), nullptr);
    info.reset();

    char16_t close[] = u"close";
    char16_t other[] = u"Other";
    LPOLESTR names[] = {close};
    DISPID id = 0;
    // Lower-case "close" finds the member "Close": names match whatever their letter case.
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 2);
    names[0] = other;
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
    // The variable still held 2 from the lookup before, so this shows that a failed lookup
    // overwrites it.
    EXPECT_EQ(id, DISPID_UNKNOWN);
}

}  // namespace

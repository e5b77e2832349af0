/*
 * Runs registration and class creation against a real registry file and a real server library. The
 * RegistryFile fixture points KESTRUM_COM_REGISTRY at a file in a temporary directory, initialises
 * COM, and puts the variable back afterwards, so one test's registrations do not reach the next.
 * Tests write through registerServer or the library's own DllRegisterServer, then read back
 * through the raw file text, through registryValue and inprocServerPath, or by creating the
 * object. The result codes tell apart a class that is not registered, a library that cannot be
 * loaded and one that loads but is no server.
 */
#include "TestServerApi.h"

#include "platform/com/ComPtr.h"
#include "platform/com/ComRegistry.h"
#include "platform/com/ComRuntime.h"
#include "platform/testing/FilePermissions.h"
#include "platform/testing/FileSizeLimit.h"
#include "platform/testing/TestSupport.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using platform::com::ComPtr;

// Each test gets a registry file of its own, named through the environment.
class RegistryFile : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("KESTRUM_COM_REGISTRY");
        // Copied before setenv runs, which may invalidate the pointer getenv gave. The flag beside
        // it tells a variable that was unset from one that was empty, so TearDown can restore
        // either state.
        m_saved = old ? old : "";
        m_hadOld = old != nullptr;
        ::setenv("KESTRUM_COM_REGISTRY", m_dir.file("com-registry.ini").c_str(), 1);
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    }
    void TearDown() override {
        CoUninitialize();
        if (m_hadOld)
            ::setenv("KESTRUM_COM_REGISTRY", m_saved.c_str(), 1);
        else
            ::unsetenv("KESTRUM_COM_REGISTRY");
    }
    // Reads through a link if the path is one. A file that cannot be opened gives an empty string.
    std::string fileText() const {
        std::ifstream in(m_dir.file("com-registry.ini"));
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // The tests reach the server's entry points by loading it as any installer would.
    template <class F>
    F entry(const char* name) {
        // Loaded on first use and then shared by later calls in the same test. RTLD_LOCAL keeps
        // the library's symbols out of the global scope, so its entry points are reached through
        // this handle.
        if (!m_server) m_server = ::dlopen(COM_TEST_SERVER_PATH, RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(m_server, nullptr) << ::dlerror();
        return m_server ? reinterpret_cast<F>(::dlsym(m_server, name)) : nullptr;
    }

    kestrum_test::TempDir m_dir;
    std::string m_saved;
    bool m_hadOld = false;
    void* m_server = nullptr;  // left loaded: the run time keeps its own handle too
};

TEST_F(RegistryFile, PathFollowsTheEnvironment) {
    EXPECT_EQ(platform::com::registryFilePath(), m_dir.file("com-registry.ini"));
    ::unsetenv("KESTRUM_COM_REGISTRY");
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // The default location is checked only where XDG_CONFIG_HOME is set and not empty; elsewhere
    // this part is passed over.
    if (xdg && *xdg) {
        EXPECT_EQ(platform::com::registryFilePath(), std::string(xdg) + "/kestrum/com-registry.ini");
    }
    ::setenv("KESTRUM_COM_REGISTRY", m_dir.file("com-registry.ini").c_str(), 1);
}

TEST_F(RegistryFile, CreatesAClassOfALibraryItKnowsOnlyThroughTheRegistry) {
    // Non-null at first, so the check after the failed creation proves that the pointer was
    // cleared.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_ALL, ITestCounter::iid, &p), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(p, nullptr);

    auto doRegister = entry<HRESULT (*)()>("DllRegisterServer");
    auto canUnload = entry<HRESULT (*)()>("DllCanUnloadNow");
    ASSERT_TRUE(doRegister && canUnload);
    // The library writes its own registration, its file path included, and creation below depends
    // on that.
    ASSERT_EQ(doRegister(), S_OK);
    const std::string text = fileText();
    EXPECT_NE(text.find("[CLSID\\{6B1F3C2A-9D4E-4F51-8A77-0C2D3E4F5A62}\\InprocServer32]"), std::string::npos) << text;
    EXPECT_NE(text.find("ThreadingModel=Apartment"), std::string::npos);
    // The key is asked for in lower case although the file has it in upper case: lookups ignore
    // letter case.
    EXPECT_EQ(platform::com::registryValue("clsid\\{6b1f3c2a-9d4e-4f51-8a77-0c2d3e4f5a62}"), "TestCounter Class");

    ComPtr<ITestCounter> counter;
    ASSERT_EQ(counter.createInstance(CLSID_TestCounter), S_OK) << platform::com::lastLoadError();
    EXPECT_EQ(OleRun(counter.get()), S_OK);
    // The two additions must reach the same object for the value to be 42.
    counter->Add(40);
    counter->Add(2);
    LONG value = 0;
    ASSERT_EQ(counter->Value(&value), S_OK);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(counter->Value(nullptr), E_POINTER);
    EXPECT_EQ(canUnload(), S_FALSE);  // an object lives
    counter.reset();
    EXPECT_EQ(canUnload(), S_OK);

    CLSID byName{};
    // The name without a version leads to the same class as the versioned one.
    EXPECT_EQ(CLSIDFromProgID(u"KestrumTest.Counter", &byName), S_OK);  // through CurVer
    EXPECT_EQ(byName, CLSID_TestCounter);
    EXPECT_EQ(CLSIDFromProgID(u"KestrumTest.Nothing", &byName), CO_E_CLASSSTRING);

    // A context without in-process servers finds nothing here.
    EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
    // The server refuses aggregation and interfaces it lacks.
    ComPtr<IUnknown> outer;
    // A genuine outer object, so the refusal below comes from the class not supporting aggregation
    // and not from a bad pointer.
    ASSERT_EQ(outer.createInstance(CLSID_TestCounter), S_OK);
    EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, outer.get(), CLSCTX_ALL, IID_IUnknown, &p), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_ALL, IID_IDispatch, &p), E_NOINTERFACE);
    outer.reset();

    ASSERT_EQ(entry<HRESULT (*)()>("DllUnregisterServer")(), S_OK);
    // The library is still loaded through the fixture's handle, yet the class is gone: creation
    // depends on the registration.
    EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_ALL, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
    // Both program names begin with this text, so neither may be left in the file.
    EXPECT_EQ(fileText().find("KestrumTest"), std::string::npos);
    CoFreeUnusedLibraries();
}

TEST_F(RegistryFile, ReportsAMissingLibraryAndOneWithoutEntryPoint) {
    constexpr CLSID kGone = platform::com::guid("{11111111-2222-3333-4444-555555555555}");
    platform::com::ServerRegistration r;
    r.clsid = kGone;
    r.description = "Gone";
    // The file is never created in the temporary directory, so loading must fail, and the load
    // error must name it.
    r.modulePath = m_dir.file("libnothing.so");
    ASSERT_EQ(platform::com::registerServer(r), S_OK);
    void* p = nullptr;
    EXPECT_EQ(CoCreateInstance(kGone, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), HRESULT_MOD_NOT_FOUND);
    EXPECT_NE(platform::com::lastLoadError().find("libnothing.so"), std::string::npos);

    // A library that is no server: the C library itself.
    r.modulePath = "libm.so.6";
    // Registering the same class again replaces its path. This library loads but has no
    // DllGetClassObject, so creation fails one step later and with a different code.
    ASSERT_EQ(platform::com::registerServer(r), S_OK);
    EXPECT_EQ(CoCreateInstance(kGone, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), CO_E_ERRORINDLL);
    // No program names were registered for this class, hence the empty ones.
    ASSERT_EQ(platform::com::unregisterServer(kGone, "", ""), S_OK);
    EXPECT_FALSE(platform::com::inprocServerPath(kGone).has_value());
}

// Two classes of one library, "A" and "B".
std::pair<platform::com::ServerRegistration, platform::com::ServerRegistration> twoClasses() {
    platform::com::ServerRegistration a;
    a.clsid = platform::com::guid("{AAAAAAAA-0000-0000-0000-000000000001}");
    a.description = "A";
    a.modulePath = "/first/path.so";
    a.progId = "Test.A.1";
    // Starts as a copy, so both classes share the module path. No such file is needed, because the
    // tests using the pair only read registrations and never create an object.
    platform::com::ServerRegistration b = a;
    b.clsid = platform::com::guid("{BBBBBBBB-0000-0000-0000-000000000002}");
    b.description = "B";
    b.progId = "Test.B.1";
    return {a, b};
}

TEST_F(RegistryFile, RegistrationKeepsOtherClassesAndReplacesItsOwnKey) {
    auto [a, b] = twoClasses();
    ASSERT_EQ(platform::com::registerServer(a), S_OK);
    ASSERT_EQ(platform::com::registerServer(b), S_OK);
    a.modulePath = "/second/path.so";
    // The second registration has no program name. The ProgID key written by the first must
    // vanish, which shows that the class's key is replaced as a whole and not merged.
    a.progId.clear();
    ASSERT_EQ(platform::com::registerServer(a), S_OK);
    EXPECT_EQ(platform::com::inprocServerPath(a.clsid), "/second/path.so");
    EXPECT_FALSE(platform::com::registryValue("CLSID\\{AAAAAAAA-0000-0000-0000-000000000001}\\ProgID").has_value());
    EXPECT_EQ(platform::com::inprocServerPath(b.clsid), "/first/path.so");
}

// The registry file is one the registrations keep: one they cannot read (with a user's
// permissions, also where the tests run as the administrator) is never written over, a failed write
// (a full disk) leaves it whole, and a link to it stays a link to the file it names.
TEST_F(RegistryFile, NeverWritesOverARegistryItCannotReadAndFollowsALink) {
    const auto [a, b] = twoClasses();
    const std::string path = m_dir.file("com-registry.ini");
    ASSERT_EQ(platform::com::registerServer(a), S_OK);
    const std::string before = fileText();
    ::chmod(path.c_str(), 0);
    {
        // Applies to this block only. The file's mode is restored after it, because fileText must
        // be able to read the file again.
        const kestrum_test::ScopedFilePermissions asAUser;
        EXPECT_EQ(platform::com::registerServer(b), SELFREG_E_CLASS);
        // Removing a class rewrites the file too, so it must be refused as well when the old
        // content cannot be read.
        EXPECT_EQ(platform::com::unregisterServer(a.clsid, "Test.A", "Test.A.1"), SELFREG_E_CLASS);
    }
    ::chmod(path.c_str(), 0644);
    EXPECT_EQ(fileText(), before);
    {
        // Ten bytes are fewer than the existing registration takes, so the write cannot complete.
        // The limit ends with the block, before the successful write further down.
        const kestrum_test::ScopedFileSizeLimit full(10);
        EXPECT_EQ(platform::com::registerServer(b), SELFREG_E_CLASS);
    }
    EXPECT_EQ(fileText(), before);

    const std::string named = m_dir.file("kept/registry.ini");
    std::filesystem::create_directories(m_dir.file("kept"));
    std::filesystem::rename(path, named);
    // The file moves to another folder and its old path becomes a link to it. Renaming a new file
    // over that path would replace the link, which the is_symlink check would catch.
    std::filesystem::create_symlink(named, path);
    ASSERT_EQ(platform::com::registerServer(b), S_OK);
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    // Class A was registered before the move, so finding it shows that the linked file was read
    // and kept when B was added.
    EXPECT_EQ(platform::com::inprocServerPath(a.clsid), "/first/path.so");
    EXPECT_EQ(platform::com::inprocServerPath(b.clsid), "/first/path.so");
    EXPECT_NE(fileText(), before);
}

}  // namespace

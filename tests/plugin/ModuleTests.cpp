// Opens the built module the way a VST3 host does: dlopen, then GetPluginFactory,
// and checks the factory and class information it reports.

#include <pluginterfaces/base/ipluginbase.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <cstring>
#include <string>

namespace
{

using namespace Steinberg;

using Uid = std::array<unsigned char, 16>;

// Lays out the class id byte by byte, highest byte of each word first, so the result doesn't
// depend on the machine's byte order. The plugin's two classes differ in the second word alone.
Uid classId (std::uint32_t first, std::uint32_t second)
{
    const std::uint32_t words[] = { first, second, 0x5A6F6C76 /* 'Zolv' */, 0x5A506C6B /* 'ZPlk' */ };
    Uid id {};

    // With w = 0 and b = 1 the shift is 16, and 0xABCDEF01 puts 0xCD into id[1].
    for (int w = 0; w < 4; ++w)
        for (int b = 0; b < 4; ++b)
            id[(size_t) (w * 4 + b)] = (unsigned char) (words[w] >> (24 - 8 * b));

    return id;
}

Uid toUid (const TUID cid)
{
    // Left uninitialised because memcpy fills all 16 bytes. The unsigned elements let a byte such
    // as 0xAB compare equal to its literal, whatever the sign of TUID's characters.
    Uid id;
    std::memcpy (id.data(), cid, 16);
    return id;
}

class Module : public testing::Test
{
protected:
    // A fatal assertion here skips the test body but TearDown still runs, which is why both
    // pointers start as null and are tested there.
    void SetUp() override
    {
        // RTLD_NOW binds undefined symbols at load, so an unresolved one fails here and not
        // halfway through a test.
        library = dlopen (PLINKET_VST3_BINARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (library, nullptr) << dlerror();

        // Linux hosts call ModuleEntry before anything else.
        using EntryFunction = bool (*) (void*);
        auto entry = reinterpret_cast<EntryFunction> (dlsym (library, "ModuleEntry"));
        ASSERT_NE (entry, nullptr);
        ASSERT_TRUE (entry (library));

        using FactoryFunction = IPluginFactory* (*) ();
        auto getFactory = reinterpret_cast<FactoryFunction> (dlsym (library, "GetPluginFactory"));
        ASSERT_NE (getFactory, nullptr);
        factory = getFactory();
        ASSERT_NE (factory, nullptr);
    }

    void TearDown() override
    {
        // The factory's code lives in the module, so its reference has to go before ModuleExit and
        // dlclose.
        if (factory != nullptr)
            factory->release();

        if (library != nullptr)
        {
            using ExitFunction = bool (*) ();
            if (auto exit = reinterpret_cast<ExitFunction> (dlsym (library, "ModuleExit")))
                exit();

            dlclose (library);
        }
    }

    // A successful query adds a reference that the caller must release; a refused one gives
    // nullptr.
    IPluginFactory2* factory2()
    {
        const TUID iid = INLINE_UID (0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
        void* result = nullptr;
        return factory->queryInterface (iid, &result) == kResultOk ? static_cast<IPluginFactory2*> (result) : nullptr;
    }

    void* library = nullptr;
    IPluginFactory* factory = nullptr;
};

TEST_F (Module, ExportsTheVst3EntryPoints)
{
    // TearDown passes over a missing ModuleExit without a word, so this is where its absence
    // shows.
    for (const char* name : { "GetPluginFactory", "ModuleEntry", "ModuleExit" })
        EXPECT_NE (dlsym (library, name), nullptr) << name;
}

TEST_F (Module, FactoryInformation)
{
    PFactoryInfo info;
    ASSERT_EQ (factory->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, "ZOLV Records");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
    EXPECT_EQ (info.flags, 16); // Unicode class information
}

TEST_F (Module, ComponentAndControllerClasses)
{
    struct Expected
    {
        Uid id;
        const char* category;
    };

    // The position in this array is also the class index asked of the factory.
    const Expected expected[] = {
        { classId (0xABCDEF01, 0x9182FAEB), "Audio Module Class" },
        { classId (0xABCDEF01, 0x1234ABCD), "Component Controller Class" },
    };

    // The compatibility class is not part of JUCE 7's wrapper.
    ASSERT_EQ (factory->countClasses(), 2);

    auto* second = factory2();
    ASSERT_NE (second, nullptr);

    for (int index = 0; index < 2; ++index)
    {
        SCOPED_TRACE (expected[index].category);

        PClassInfo info;
        ASSERT_EQ (factory->getClassInfo (index, &info), kResultOk);
        EXPECT_EQ (toUid (info.cid), expected[index].id);
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
        // Pins the number itself as well as the SDK's name for it.
        EXPECT_EQ (info.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ (info.category, expected[index].category);
        EXPECT_STREQ (info.name, "ZOLV Plinket");

        PClassInfo2 info2;
        ASSERT_EQ (second->getClassInfo2 (index, &info2), kResultOk);
        EXPECT_EQ (toUid (info2.cid), expected[index].id);
        EXPECT_EQ (info2.classFlags, 0u);
        EXPECT_STREQ (info2.subCategories, "Fx");
        EXPECT_STREQ (info2.vendor, "ZOLV Records");
        EXPECT_STREQ (info2.version, "0.2.1");
        // The framework's bundled SDK is 3.7.2.
        EXPECT_STREQ (info2.sdkVersion, "VST 3.7.2");
        EXPECT_STREQ (info2.name, "ZOLV Plinket");
    }

    // Gives back the reference from factory2() while the module is still loaded.
    second->release();
}

TEST_F (Module, ComponentClassIdBytes)
{
    PClassInfo info;
    ASSERT_EQ (factory->getClassInfo (0, &info), kResultOk);

    // Written out in full, the bytes don't rest on classId(): 0x9182FAEB appears as 0x91, 0x82,
    // 0xFA, 0xEB.
    const Uid expected { 0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB, 'Z', 'o', 'l', 'v', 'Z', 'P', 'l', 'k' };
    EXPECT_EQ (toUid (info.cid), expected);
}

} // namespace

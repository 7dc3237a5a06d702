/*
 * Runs the factory-check tool once on the built bundle and checks its report. It checks that the
 * module's exports are present, that its entry and exit calls succeed, and that its factory gives
 * the vendor, the website and an empty email. It also checks that the factory lists three classes
 * in a fixed order with their expected fields and class IDs. The fixture runs the tool in
 * SetUpTestSuite and keeps the result in a static that both tests read, then releases it in
 * TearDownTestSuite.
 */
#include "PluginIdentity.h"
#include "ToolRun.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <iterator>
#include <memory>

namespace
{
    constexpr const char* expectedSdkVersion = "VST 3.7.12";

    /** The class ID the plug-in client derives from the plug-in's two four-character codes. */
    juce::String expectedClassID (juce::VST3ClientExtensions::InterfaceType type)
    {
        // bigEndianInt reads each four-character code's bytes as a big-endian integer before the
        // client's conversion turns the pair into the 16-byte ID for this interface type.
        const auto id = juce::VST3ClientExtensions::convertJucePluginId (juce::ByteOrder::bigEndianInt (SONVALE_MANUFACTURER_CODE),
                                                                         juce::ByteOrder::bigEndianInt (SONVALE_PLUGIN_CODE),
                                                                         type);
        // A group size of 0 puts no separators between bytes, and upper-casing gives the form the
        // tool prints.
        return juce::String::toHexString (id.data(), (int) id.size(), 0).toUpperCase();
    }

    /** The bundle's module as a host opens it by hand, listed once for the whole suite. */
    class FactoryCheckTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            check = std::make_unique<ToolRun> (ToolRun::run ({ PluginIdentity::factoryCheck, PluginIdentity::bundle }));
        }

        static void TearDownTestSuite()  { check.reset(); }

        inline static std::unique_ptr<ToolRun> check;
    };

    TEST_F (FactoryCheckTest, ModuleEntersAndExitsAndItsFactoryNamesTheVendorAndWebPage)
    {
        ASSERT_EQ (check->exitCode, 0) << check->output;

        for (const auto& exported : check->records ("export"))
            EXPECT_EQ (exported[1], "present") << exported[0];

        // The count is checked separately because the loop above passes without checking anything
        // when no export records come back.
        EXPECT_EQ (check->records ("export").size(), 3u);
        EXPECT_EQ (check->value ("module-entry"), "ok");
        EXPECT_EQ (check->value ("module-exit"), "ok");

        EXPECT_EQ (check->value ("vendor"), PluginIdentity::vendor);
        EXPECT_EQ (check->value ("url"), SONVALE_WEBSITE);
        // Requiring exactly one email record first means the empty value below comes from a record
        // that is present.
        ASSERT_EQ (check->records ("email").size(), 1u);
        EXPECT_EQ (check->value ("email"), "");
    }

    TEST_F (FactoryCheckTest, ListsComponentControllerAndCompatibilityClassesInThatOrder)
    {
        using Type = juce::VST3ClientExtensions::InterfaceType;

        struct Expected
        {
            const char* category;
            const char* subCategories;
            Type type;
        };

        const Expected expected[] = {
            { "Audio Module Class",         PluginIdentity::subCategory, Type::component },
            { "Component Controller Class", PluginIdentity::subCategory, Type::controller },
            { "Plugin Compatibility Class", "",                          Type::compatibility },
        };

        // The tool's own class count must equal the three expected rows.
        EXPECT_EQ (check->value ("classes"), juce::String ((int) std::size (expected)));

        const auto classes = check->records ("class");
        ASSERT_EQ (classes.size(), std::size (expected)) << check->output;

        for (size_t i = 0; i < classes.size(); ++i)
        {
            // index, category, name, sub-categories, vendor, version, SDK version, flags, cardinality, class ID
            const juce::StringArray want { juce::String ((int) i), expected[i].category, PluginIdentity::name,
                                           expected[i].subCategories, PluginIdentity::vendor, PluginIdentity::version,
                                           expectedSdkVersion, "0", "many-instances", expectedClassID (expected[i].type) };
            EXPECT_EQ (classes[i], want);
        }
    }
}

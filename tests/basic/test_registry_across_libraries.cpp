#include <gtest/gtest.h>

#include "attribute/variable_attribute.h"

#include "tests/basic/log_capture.h"
#include "tests/basic/registry_plugin.h"

namespace orvel
{
    namespace
    {
        class Square : public test::Shape
        {
        public:
            int nb_sides() const override
            {
                return 4;
            }
        };
    } // namespace

    TEST(RegistryAcrossLibraries, RegistrationsOfAnotherLibraryAreSeenHere)
    {
        test::register_plugin_shapes();
        // Singleton set from the plugin, found through this executable's own code.
        EXPECT_EQ(test::PluginState::instance().registrations, 1);
        // Factory filled by the plugin, used from here.
        ASSERT_TRUE(test::ShapeFactory::has_creator("triangle"));
        EXPECT_EQ(test::ShapeFactory::create("triangle")->nb_sides(), 3);
        // And the other way round: the duplicate registration made here is
        // refused with the warning, keeping the plugin's creator.
        test::LogCapture capture;
        test::ShapeFactory::register_creator<Square>("triangle");
        test::ShapeFactory::register_creator<Square>("square");
        ASSERT_EQ(capture.messages().size(), 1u);
        EXPECT_EQ(capture.messages()[0].second, "Factory: Trying to register twice the same key");
        EXPECT_EQ(test::ShapeFactory::create("triangle")->nb_sides(), 3);
        EXPECT_EQ(test::ShapeFactory::create("square")->nb_sides(), 4);
    }

    TEST(RegistryAcrossLibraries, AttributeMadeInAnotherLibraryIsFoundByType)
    {
        AttributeManager manager;
        manager.resize(3);
        const auto made = test::create_plugin_attribute(manager);
        const auto found = manager.find_or_create_attribute<VariableAttribute, double>(
            "plugin value", 0., AttributeProperties{});
        EXPECT_EQ(found.get(), made.get());
        EXPECT_EQ(found->default_value(), 2.5);
        EXPECT_EQ(found->value(2), 2.5);
        EXPECT_THROW((manager.find_or_create_attribute<VariableAttribute, bool>(
                         "plugin value", false, AttributeProperties{})),
            QuenmarException);
    }
} // namespace orvel

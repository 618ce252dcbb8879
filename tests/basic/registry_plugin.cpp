/*
 * Code built into the plugin library. Registering adds a three-sided shape under "triangle" to
 * ShapeFactory and counts the call in PluginState; the attribute helper creates "plugin value" on
 * a caller's manager.
 */
#include "tests/basic/registry_plugin.h"

#include "attribute/variable_attribute.h"

namespace orvel
{
    namespace test
    {
        namespace
        {
            class PluginTriangle : public Shape
            {
            public:
                int nb_sides() const override
                {
                    return 3;
                }
            };
        } // namespace

        void register_plugin_shapes()
        {
            ShapeFactory::register_creator<PluginTriangle>("triangle");
            // A test can compare this count with the executable's view of the same instance.
            PluginState::instance().registrations++;
        }

        std::shared_ptr<AttributeBase> create_plugin_attribute(AttributeManager& manager)
        {
            return manager.find_or_create_attribute<VariableAttribute, double>(
                "plugin value", 2.5, AttributeProperties{true, false});
        }
    } // namespace test
} // namespace orvel

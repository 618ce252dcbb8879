#pragma once

#include <memory>
#include <string>

#include "platform/basic/attribute_manager.h"
#include "platform/basic/factory.h"
#include "platform/basic/singleton.h"

#include "tests/basic/quenmar_registry_plugin_export.h"

namespace orvel
{
    namespace test
    {
        class Shape
        {
        public:
            virtual ~Shape() = default;
            virtual int nb_sides() const = 0;
        };
        using ShapeFactory = Factory<std::string, Shape>;

        /// Not exported: the executable and the plugin each compile their own
        /// copy of instance(), so only the shared registry can unite them.
        class PluginState : public Singleton
        {
        public:
            static PluginState& instance()
            {
                return get_or_create<PluginState>();
            }
            int registrations{0};
        };

        /// Registers "triangle" in ShapeFactory and counts the call in
        /// PluginState, from inside the plugin library.
        QUENMAR_REGISTRY_PLUGIN_API void register_plugin_shapes();

        /// Creates the double attribute "plugin value" (default 2.5) on the
        /// manager from inside the plugin library.
        QUENMAR_REGISTRY_PLUGIN_API std::shared_ptr<AttributeBase> create_plugin_attribute(
            AttributeManager& manager);
    } // namespace test
} // namespace orvel

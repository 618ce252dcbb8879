#include "platform/basic/singleton.h"

#include <mutex>
#include <string>

#include <absl/container/flat_hash_map.h>

namespace orvel
{
    namespace
    {
        // Keyed by the mangled type name: type_info objects of one type may
        // differ between shared libraries, their names do not. Never freed, so
        // registered objects outlive every static destructor that may use them.
        struct Registry
        {
            std::mutex mutex;
            absl::flat_hash_map<std::string, Singleton*> objects;
        };
        Registry& registry()
        {
            static auto* instance = new Registry;
            return *instance;
        }
    } // namespace

    Singleton::~Singleton() = default;

    Singleton* Singleton::instance(const std::type_info& type)
    {
        auto& registry_instance = registry();
        std::lock_guard<std::mutex> lock{registry_instance.mutex};
        const auto found = registry_instance.objects.find(type.name());
        return found == registry_instance.objects.end() ? nullptr : found->second;
    }

    void Singleton::set_instance(const std::type_info& type, Singleton* object)
    {
        auto& registry_instance = registry();
        std::lock_guard<std::mutex> lock{registry_instance.mutex};
        registry_instance.objects[type.name()] = object;
    }
} // namespace orvel

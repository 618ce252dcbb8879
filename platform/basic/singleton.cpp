#include "platform/basic/singleton.h"

#include <string>

#include <absl/container/flat_hash_map.h>

namespace orvel
{
    namespace
    {
        // Keyed by the mangled type name: type_info objects of one type may
        // differ between shared libraries, their names do not.
        absl::flat_hash_map<std::string, Singleton*>& registry()
        {
            static auto* objects = new absl::flat_hash_map<std::string, Singleton*>;
            return *objects;
        }
    } // namespace

    Singleton::~Singleton() = default;

    Singleton* Singleton::instance(const std::type_info& type)
    {
        const auto& objects = registry();
        const auto found = objects.find(type.name());
        return found == objects.end() ? nullptr : found->second;
    }

    void Singleton::set_instance(const std::type_info& type, Singleton* object)
    {
        registry()[type.name()] = object;
    }
} // namespace orvel

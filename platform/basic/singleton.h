#pragma once

#include <typeinfo>

#include "platform/basic/common.h"

namespace orvel
{
    /// Base of the process-wide objects (library classes, registries). The
    /// registry itself lives in quenmar_basic, so every library and Python
    /// module of the process sees the same objects.
    class QUENMAR_BASIC_API Singleton
    {
    public:
        virtual ~Singleton();

        /// The object registered for the type, or null.
        static Singleton* instance(const std::type_info& type);
        /// Registers the object for the type; the registry keeps it for the
        /// rest of the process.
        static void set_instance(const std::type_info& type, Singleton* object);

    protected:
        Singleton() = default;
        Singleton(const Singleton&) = delete;
        Singleton& operator=(const Singleton&) = delete;

        /// Finds the object registered for Type, or creates and registers one.
        template <typename Type>
        static Type& get_or_create()
        {
            if (auto* found = dynamic_cast<Type*>(instance(typeid(Type))))
            {
                return *found;
            }
            auto* created = new Type;
            set_instance(typeid(Type), created);
            return *created;
        }
    };
} // namespace orvel

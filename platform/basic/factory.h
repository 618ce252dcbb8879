#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "platform/basic/logger.h"
#include "platform/basic/quenmar_exception.h"
#include "platform/basic/singleton.h"

namespace orvel
{
    /// Process-wide registry of creators of BaseClass, keyed by Key. Each
    /// instantiation is one Singleton, looked up by its type, so registrations
    /// made through one library are seen through every other.
    template <typename Key, typename BaseClass, typename... Args>
    class ORVEL_TEMPLATE_API Factory : public Singleton
    {
    public:
        using Creator = std::unique_ptr<BaseClass> (*)(Args...);

        Factory() = default;

        /// Registers the creator of Derived under key unless the key is taken;
        /// a taken key keeps its first creator and logs a warning.
        template <typename Derived>
        static void register_creator(Key key)
        {
            register_creator(std::move(key), &create_derived<Derived>);
        }
        static void register_creator(Key key, Creator creator)
        {
            if (!store().creators_.try_emplace(std::move(key), creator).second)
            {
                Logger::log_warn("Factory: Trying to register twice the same key");
            }
        }

        static bool has_creator(const Key& key)
        {
            return store().creators_.contains(key);
        }

        /// The registered keys in increasing order, so that messages listing
        /// them do not depend on hash order.
        static std::vector<Key> list_creators()
        {
            std::vector<Key> keys;
            for (const auto& entry : store().creators_)
            {
                keys.push_back(entry.first);
            }
            std::sort(keys.begin(), keys.end());
            return keys;
        }

        /// Throws QuenmarException when no creator is registered for key.
        static std::unique_ptr<BaseClass> create(const Key& key, Args... args)
        {
            const auto& creators = store().creators_;
            const auto found = creators.find(key);
            if (found == creators.end())
            {
                throw QuenmarException{
                    "[Factory::create] Factory does not contain the requested key"};
            }
            return found->second(std::forward<Args>(args)...);
        }

    private:
        template <typename Derived>
        static std::unique_ptr<BaseClass> create_derived(Args... args)
        {
            return std::unique_ptr<BaseClass>{new Derived(std::forward<Args>(args)...)};
        }

        static Factory& store()
        {
            return get_or_create<Factory>();
        }

        absl::flat_hash_map<Key, Creator> creators_;
    };
} // namespace orvel

#pragma once

#include <absl/container/flat_hash_map.h>

#include <memory>
#include <vector>

#include "platform/basic/quenmar_exception.h"
#include "platform/basic/uuid.h"
#include "platform/model/component_range.h"

namespace orvel
{
    namespace detail
    {
        /// Owns the components of one kind, in insertion order, with a lookup
        /// by uuid. Components live on the heap, so references to them stay
        /// valid when more are added or the model is moved.
        template <typename Component>
        class ComponentStore
        {
        public:
            index_t size() const
            {
                return static_cast<index_t>(order_.size());
            }
            bool contains(const uuid& id) const
            {
                return index_.contains(id);
            }
            /// Throws QuenmarException "<operation> Unknown <type> <uuid>".
            const Component& get(const uuid& id, const char* operation) const
            {
                const auto found = index_.find(id);
                if (found == index_.end())
                {
                    throw QuenmarException{operation, " Unknown ",
                        Component::component_type_static().get(), " ", id.string()};
                }
                return *found->second;
            }
            Component& modifiable(const uuid& id, const char* operation)
            {
                return const_cast<Component&>(get(id, operation));
            }
            ComponentRange<Component> range() const
            {
                return {order_.data(), order_.data() + order_.size()};
            }
            Component& add(std::unique_ptr<Component> component)
            {
                auto& added = *component;
                index_.emplace(added.id(), &added);
                order_.push_back(component.release());
                return added;
            }

            ComponentStore() = default;
            ComponentStore(ComponentStore&& other) noexcept
                : order_(std::move(other.order_)), index_(std::move(other.index_))
            {
                other.order_.clear();
            }
            ComponentStore& operator=(ComponentStore&& other) noexcept
            {
                clear();
                order_ = std::move(other.order_);
                index_ = std::move(other.index_);
                other.order_.clear();
                return *this;
            }
            ~ComponentStore()
            {
                clear();
            }

        private:
            void clear()
            {
                for (const auto* component : order_)
                {
                    delete component;
                }
                order_.clear();
                index_.clear();
            }

            // Owning pointers, kept as const pointers so that ranges can view
            // them directly.
            std::vector<const Component*> order_;
            // To the component itself rather than its position in order_: the
            // slot is as large either way (uuid alignment), and a lookup then
            // reads no other memory than the map's.
            absl::flat_hash_map<uuid, const Component*> index_;
        };
    } // namespace detail
} // namespace orvel

#include "platform/basic/attribute_manager.h"

#include <string>

#include <absl/container/flat_hash_map.h>

namespace orvel
{
    class AttributeManager::Impl
    {
    public:
        absl::flat_hash_map<std::string, std::shared_ptr<AttributeBase>> attributes;
        index_t nb_elements{0};

        template <typename Action>
        void for_each(const Action& action)
        {
            for (auto& entry : attributes)
            {
                action(*entry.second);
            }
        }
    };

    AttributeManager::AttributeManager() : impl_{std::make_unique<Impl>()} {}
    AttributeManager::~AttributeManager() = default;
    AttributeManager::AttributeManager(AttributeManager&&) noexcept = default;
    AttributeManager& AttributeManager::operator=(AttributeManager&&) noexcept = default;

    std::shared_ptr<AttributeBase> AttributeManager::find_attribute_base(
        absl::string_view name) const
    {
        const auto found = impl_->attributes.find(name);
        if (found == impl_->attributes.end())
        {
            return {};
        }
        return found->second;
    }

    void AttributeManager::register_attribute(
        std::shared_ptr<AttributeBase> attribute, absl::string_view name)
    {
        attribute->resize(impl_->nb_elements);
        impl_->attributes[name] = std::move(attribute);
    }

    bool AttributeManager::attribute_exists(absl::string_view name) const
    {
        return impl_->attributes.contains(name);
    }

    void AttributeManager::delete_attribute(absl::string_view name)
    {
        const auto found = impl_->attributes.find(name);
        if (found != impl_->attributes.end())
        {
            impl_->attributes.erase(found);
        }
    }

    std::vector<std::string> AttributeManager::attribute_names() const
    {
        std::vector<std::string> names;
        names.reserve(impl_->attributes.size());
        for (const auto& entry : impl_->attributes)
        {
            names.push_back(entry.first);
        }
        return names;
    }

    index_t AttributeManager::nb_elements() const
    {
        return impl_->nb_elements;
    }

    void AttributeManager::resize(index_t nb_elements)
    {
        impl_->nb_elements = nb_elements;
        impl_->for_each([nb_elements](AttributeBase& attribute) {
            attribute.resize(nb_elements);
        });
    }

    void AttributeManager::reserve(index_t capacity)
    {
        impl_->for_each([capacity](AttributeBase& attribute) {
            attribute.reserve(capacity);
        });
    }

    void AttributeManager::delete_elements(const std::vector<bool>& to_delete)
    {
        index_t removed{0};
        for (const bool flag : to_delete)
        {
            removed += flag ? 1 : 0;
        }
        if (removed == 0)
        {
            return;
        }
        impl_->for_each([&to_delete](AttributeBase& attribute) {
            attribute.erase_elements(to_delete);
        });
        impl_->nb_elements -= removed;
    }

    void AttributeManager::permute_elements(const std::vector<index_t>& permutation)
    {
        impl_->for_each([&permutation](AttributeBase& attribute) {
            attribute.reorder_elements(permutation);
        });
    }

    void AttributeManager::copy_attribute_value(index_t from_element, index_t to_element)
    {
        impl_->for_each([from_element, to_element](AttributeBase& attribute) {
            attribute.copy_value(from_element, to_element);
        });
    }

    void AttributeManager::interpolate_attribute_value(
        const AttributeLinearInterpolation& interpolation, index_t to_element)
    {
        impl_->for_each([&interpolation, to_element](AttributeBase& attribute) {
            attribute.interpolate_value(interpolation, to_element);
        });
    }

    void AttributeManager::copy(const AttributeManager& other)
    {
        impl_->attributes.clear();
        for (const auto& entry : other.impl_->attributes)
        {
            impl_->attributes.emplace(entry.first, entry.second->clone());
        }
        impl_->nb_elements = other.impl_->nb_elements;
    }

    void AttributeManager::clear()
    {
        impl_->attributes.clear();
        impl_->nb_elements = 0;
    }
} // namespace orvel

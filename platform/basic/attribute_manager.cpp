/*
 * Keeps a manager's attributes in a name-keyed hash map behind a pointer that is created on the
 * first registration and dropped by clear. Each element operation (resize, reserve, deletion,
 * permutation, value copy, interpolation) is forwarded to every attribute through
 * for_each_attribute, which does nothing while no map exists. The manager itself tracks only the
 * element count: register_attribute applies it to each newcomer, and resize and delete_elements
 * update it.
 */
#include "platform/basic/attribute_manager.h"

#include <string>

#include <absl/container/flat_hash_map.h>

namespace orvel
{
    class AttributeManager::Impl
    {
    public:
        absl::flat_hash_map<std::string, std::shared_ptr<AttributeBase>> attributes;
    };

    namespace
    {
        /// Applies the action to every attribute; none before the first is
        /// registered.
        template <typename Impl, typename Action>
        void for_each_attribute(const std::unique_ptr<Impl>& impl, const Action& action)
        {
            // No map means that nothing was registered since construction, a move-from or clear.
            if (!impl)
            {
                return;
            }
            for (auto& entry : impl->attributes)
            {
                action(*entry.second);
            }
        }
    } // namespace

    AttributeManager::AttributeManager() = default;
    AttributeManager::~AttributeManager() = default;
    AttributeManager::AttributeManager(AttributeManager&&) noexcept = default;
    AttributeManager& AttributeManager::operator=(AttributeManager&&) noexcept = default;

    std::shared_ptr<AttributeBase> AttributeManager::find_attribute_base(
        absl::string_view name) const
    {
        if (!impl_)
        {
            return {};
        }
        // Abseil's hash map looks up std::string keys by string_view without building a string.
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
        // The attribute is sized before it is stored, so every stored attribute holds nb_elements_
        // values.
        attribute->resize(nb_elements_);
        if (!impl_)
        {
            impl_ = std::make_unique<Impl>();
        }
        // operator[] replaces any attribute of that name, and the manager's reference to the old
        // one is dropped.
        impl_->attributes[name] = std::move(attribute);
    }

    bool AttributeManager::attribute_exists(absl::string_view name) const
    {
        return impl_ && impl_->attributes.contains(name);
    }

    void AttributeManager::delete_attribute(absl::string_view name)
    {
        if (impl_)
        {
            impl_->attributes.erase(name);
        }
    }

    std::vector<std::string> AttributeManager::attribute_names() const
    {
        std::vector<std::string> names;
        if (!impl_)
        {
            return names;
        }
        names.reserve(impl_->attributes.size());
        // The names come in the hash map's iteration order, not the order of registration.
        for (const auto& entry : impl_->attributes)
        {
            names.push_back(entry.first);
        }
        return names;
    }

    index_t AttributeManager::nb_elements() const
    {
        return nb_elements_;
    }

    void AttributeManager::resize(index_t nb_elements)
    {
        nb_elements_ = nb_elements;
        for_each_attribute(impl_, [nb_elements](AttributeBase& attribute) {
            attribute.resize(nb_elements);
        });
    }

    void AttributeManager::reserve(index_t capacity)
    {
        for_each_attribute(impl_, [capacity](AttributeBase& attribute) {
            attribute.reserve(capacity);
        });
    }

    void AttributeManager::delete_elements(const std::vector<bool>& to_delete)
    {
        // Counts the set flags; for example, {true, false, true} gives 2, which is subtracted
        // after the attributes erase. With no flag set, nothing is touched.
        index_t removed{0};
        for (const bool flag : to_delete)
        {
            removed += flag ? 1 : 0;
        }
        if (removed == 0)
        {
            return;
        }
        for_each_attribute(impl_, [&to_delete](AttributeBase& attribute) {
            attribute.erase_elements(to_delete);
        });
        nb_elements_ -= removed;
    }

    void AttributeManager::permute_elements(const std::vector<index_t>& permutation)
    {
        // A permutation keeps the count, so nb_elements_ stays.
        for_each_attribute(impl_, [&permutation](AttributeBase& attribute) {
            attribute.reorder_elements(permutation);
        });
    }

    void AttributeManager::copy_attribute_value(index_t from_element, index_t to_element)
    {
        for_each_attribute(impl_, [from_element, to_element](AttributeBase& attribute) {
            attribute.copy_value(from_element, to_element);
        });
    }

    void AttributeManager::interpolate_attribute_value(
        const AttributeLinearInterpolation& interpolation, index_t to_element)
    {
        for_each_attribute(impl_, [&interpolation, to_element](AttributeBase& attribute) {
            attribute.interpolate_value(interpolation, to_element);
        });
    }

    void AttributeManager::copy(const AttributeManager& other)
    {
        if (other.impl_)
        {
            // The clones go into a new map that replaces impl_ only at the end, so if a clone
            // throws, this manager keeps its old attributes and count.
            auto copied = std::make_unique<Impl>();
            for (const auto& entry : other.impl_->attributes)
            {
                copied->attributes.emplace(entry.first, entry.second->clone());
            }
            impl_ = std::move(copied);
        }
        else
        {
            // An other manager with no map leaves this one with no attributes.
            impl_.reset();
        }
        nb_elements_ = other.nb_elements_;
    }

    void AttributeManager::clear()
    {
        // Drops the manager's references; attributes held elsewhere survive.
        impl_.reset();
        nb_elements_ = 0;
    }
} // namespace orvel

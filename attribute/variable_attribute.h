#pragma once

#include <memory>
#include <typeinfo>
#include <type_traits>
#include <vector>

#include "attribute/value_sequence.h"
#include "platform/basic/attribute_manager.h"
#include "platform/basic/quenmar_exception.h"

namespace orvel
{
    /// Read access to one value of type T per element.
    template <typename T>
    class ORVEL_TEMPLATE_API ReadOnlyAttribute : public AttributeBase
    {
    public:
        /// The stored value of the element, by reference; no range check.
        virtual const T& value(index_t element) const = 0;

    protected:
        using AttributeBase::AttributeBase;
    };

    /// One value of type T per element, stored contiguously, with a default
    /// value for new elements. Values of distinct elements may be read and
    /// written from several threads while nothing resizes the attribute.
    template <typename T>
    class ORVEL_TEMPLATE_API VariableAttribute : public ReadOnlyAttribute<T>
    {
    public:
        VariableAttribute(T default_value, AttributeProperties properties)
            : ReadOnlyAttribute<T>{properties}, default_value_(std::move(default_value))
        {
            values_.reserve(10);
        }

        float float_value(index_t element) const override
        {
            if constexpr (std::is_arithmetic_v<T>)
            {
                return static_cast<float>(values_[element].value);
            }
            else
            {
                return 0.f;
            }
        }

        float float_item_value(index_t element, local_index_t /*item*/) const override
        {
            return float_value(element);
        }

        bool has_float_value() const override
        {
            return std::is_arithmetic_v<T>;
        }

        local_index_t float_item_count() const override
        {
            return 1;
        }

        absl::string_view type_name() const override
        {
            const char* name = typeid(T).name();
            return name == nullptr ? absl::string_view{} : absl::string_view{name};
        }

        std::shared_ptr<AttributeBase> clone() const override
        {
            auto result = std::make_shared<VariableAttribute<T>>(
                default_value_, this->properties());
            result->values_ = values_;
            return result;
        }

        void copy_from(const AttributeBase& other, index_t nb_elements) override
        {
            const auto& typed = dynamic_cast<const VariableAttribute<T>&>(other);
            default_value_ = typed.default_value_;
            if (nb_elements == 0)
            {
                return;
            }
            values_.resize(nb_elements);
            for (index_t i = 0; i < nb_elements; i++)
            {
                values_[i].value = typed.value(i);
            }
        }

        std::shared_ptr<AttributeBase> extract(
            const std::vector<index_t>& old2new, index_t nb_elements) const override
        {
            auto result = std::make_shared<VariableAttribute<T>>(
                default_value_, this->properties());
            // Unmapped elements get the value-initialised T, not the default.
            result->values_.resize(nb_elements, Stored{T{}});
            for (index_t i = 0; i < old2new.size(); i++)
            {
                const auto target = old2new[i];
                if (target == NO_ID)
                {
                    continue;
                }
                if (target >= nb_elements)
                {
                    throw QuenmarException{
                        "[VariableAttribute::extract] The given mapping contains values "
                        "that go beyond the given number of elements."};
                }
                result->values_[target] = values_[i];
            }
            return result;
        }

        void resize(index_t nb_elements) override
        {
            // Capacity grows to the larger of the request and twice the
            // current capacity (computed in 32 bits).
            const auto capacity = static_cast<index_t>(values_.capacity());
            if (nb_elements > capacity)
            {
                const index_t doubled = static_cast<index_t>(2u * capacity);
                values_.reserve(nb_elements > doubled ? nb_elements : doubled);
            }
            values_.resize(nb_elements, Stored{default_value_});
        }

        void reserve(index_t capacity) override
        {
            values_.reserve(capacity);
        }

        void erase_elements(const std::vector<bool>& to_delete) override
        {
            erase_masked_values(to_delete, values_);
        }

        void reorder_elements(const std::vector<index_t>& permutation) override
        {
            reorder_values(values_, permutation);
        }

        void interpolate_value(const AttributeLinearInterpolation& interpolation,
            index_t to_element) override
        {
            if constexpr (std::is_same_v<T, double>)
            {
                double sum{0.};
                for (index_t k = 0; k < interpolation.indices.size(); k++)
                {
                    sum += interpolation.lambdas[k] * values_[interpolation.indices[k]].value;
                }
                values_[to_element].value = sum;
            }
            else
            {
                values_[to_element].value = default_value_;
            }
        }

        void copy_value(index_t from_element, index_t to_element) override
        {
            values_[to_element].value = T(values_[from_element].value);
        }

        // Final, so calls through a VariableAttribute are direct.
        const T& value(index_t element) const final
        {
            return values_[element].value;
        }
        T& value(index_t element)
        {
            return values_[element].value;
        }

        void set_value(index_t element, T value)
        {
            values_[element].value = std::move(value);
        }

        const T& default_value() const
        {
            return default_value_;
        }
        index_t nb_values() const
        {
            return static_cast<index_t>(values_.size());
        }
        index_t capacity() const
        {
            return static_cast<index_t>(values_.capacity());
        }

    private:
        // A one-member wrapper keeps std::vector<bool> from packing bits:
        // booleans take one byte each, value() hands out a real reference and
        // distinct elements can be written concurrently.
        struct Stored
        {
            T value;
        };

        T default_value_;
        std::vector<Stored> values_;
    };

    template <template <typename> class Attribute, typename T>
    std::shared_ptr<Attribute<T>> AttributeManager::find_or_create_attribute(
        absl::string_view name, T default_value, AttributeProperties properties)
    {
        auto found = find_attribute_base(name);
        if (auto typed = std::dynamic_pointer_cast<Attribute<T>>(found))
        {
            return typed;
        }
        // `found` holds one reference; any other owner (the manager counts)
        // means an attribute of another type is in use under this name.
        if (found && found.use_count() > 1)
        {
            throw QuenmarException{
                "[AttributeManager::find_or_create_attribute] Do not instantiate an "
                "attribute if an instantiated attribute of the same name with different "
                "storage already exists."};
        }
        auto created = std::make_shared<Attribute<T>>(std::move(default_value), properties);
        register_attribute(created, name);
        return created;
    }
} // namespace orvel

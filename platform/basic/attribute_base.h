#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <absl/container/inlined_vector.h>
#include <absl/strings/string_view.h>

#include "platform/basic/common.h"

namespace orvel
{
    /// Two 8-bit flags stored together as one 16-bit word. Every caller of the
    /// libraries passes {1, 0} (the word 0x0001); attributes only store and
    /// copy them.
    struct AttributeProperties
    {
        AttributeProperties() = default;
        AttributeProperties(bool assignable_flag, bool interpolable_flag)
            : assignable{assignable_flag}, interpolable{interpolable_flag}
        {
        }
        std::uint16_t word() const
        {
            return static_cast<std::uint16_t>(assignable | (interpolable << 8));
        }

        bool assignable{true};
        bool interpolable{false};
    };

    /// Weighted sum of source elements: value = sum_k lambdas[k] * value(indices[k]).
    struct AttributeLinearInterpolation
    {
        absl::InlinedVector<index_t, 8> indices;
        absl::InlinedVector<double, 8> lambdas;
    };

    /// Untyped interface of a per-element attribute, as its AttributeManager
    /// needs it. Typed access is a dynamic_cast to VariableAttribute<T>.
    class QUENMAR_BASIC_API AttributeBase
    {
    public:
        virtual ~AttributeBase();

        virtual float float_value(index_t element) const = 0;
        virtual float float_item_value(index_t element, local_index_t item) const = 0;
        virtual bool has_float_value() const = 0;
        virtual local_index_t float_item_count() const = 0;
        virtual absl::string_view type_name() const = 0;
        virtual std::shared_ptr<AttributeBase> clone() const = 0;
        /// Takes the other's default value and its first n values; n = 0 keeps
        /// the values. Throws std::bad_cast for another value type.
        virtual void copy_from(const AttributeBase& other, index_t nb_elements) = 0;
        /// New attribute of n elements: old element i goes to mapping[i]
        /// (NO_ID drops it); unmapped elements are value-initialised.
        virtual std::shared_ptr<AttributeBase> extract(
            const std::vector<index_t>& old2new, index_t nb_elements) const = 0;
        virtual void resize(index_t nb_elements) = 0;
        virtual void reserve(index_t capacity) = 0;
        /// Removes the values whose flag is set, keeping the others' order.
        virtual void erase_elements(const std::vector<bool>& to_delete) = 0;
        /// Afterwards value k holds the old value permutation[k].
        virtual void reorder_elements(const std::vector<index_t>& permutation) = 0;
        virtual void interpolate_value(
            const AttributeLinearInterpolation& interpolation, index_t to_element) = 0;
        virtual void copy_value(index_t from_element, index_t to_element) = 0;

        const AttributeProperties& properties() const
        {
            return properties_;
        }

    protected:
        explicit AttributeBase(AttributeProperties properties) : properties_{properties} {}

    private:
        AttributeProperties properties_;
    };
} // namespace orvel

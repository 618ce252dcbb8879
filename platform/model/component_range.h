/*
 * Presents a contiguous array of pointers to components, owned elsewhere, as a read-only sequence
 * of components. Every access goes through the pointer array: the iterator steps one pointer at a
 * time and dereferences twice, while size, empty and indexing work directly on the begin and end
 * pointers.
 */
#pragma once

#include <cstddef>
#include <iterator>

#include "platform/basic/common.h"

namespace orvel
{
    /// A read-only view of components held elsewhere, iterated as const
    /// references. Valid until components or relationships are added.
    template <typename Component>
    class ComponentRange
    {
    public:
        // Forward iterator whose position is a slot in the pointer array; two iterators are equal
        // only when they point at the same slot.
        class Iterator
        {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = Component;
            using difference_type = std::ptrdiff_t;
            using pointer = const Component*;
            using reference = const Component&;

            explicit Iterator(const Component* const* current) : current_(current) {}
            const Component& operator*() const
            {
                // The slot holds a component pointer, so it is dereferenced again to yield the
                // component itself.
                return **current_;
            }
            const Component* operator->() const
            {
                return *current_;
            }
            Iterator& operator++()
            {
                ++current_;
                return *this;
            }
            bool operator==(const Iterator& other) const
            {
                return current_ == other.current_;
            }
            bool operator!=(const Iterator& other) const
            {
                return current_ != other.current_;
            }

        private:
            const Component* const* current_;
        };

        // Both pointers must lie in the same array, with end not before begin; two null pointers
        // give an empty range.
        ComponentRange(const Component* const* begin, const Component* const* end)
            : begin_(begin), end_(end)
        {
        }

        Iterator begin() const
        {
            return Iterator{begin_};
        }
        Iterator end() const
        {
            return Iterator{end_};
        }
        index_t size() const
        {
            // The pointer difference counts slots, e.g. begin at slot 2 and end at slot 5 give
            // size 3.
            return static_cast<index_t>(end_ - begin_);
        }
        bool empty() const
        {
            return begin_ == end_;
        }
        const Component& operator[](index_t index) const
        {
            // The index must be below size().
            return *begin_[index];
        }

    private:
        const Component* const* begin_;
        const Component* const* end_;
    };
} // namespace orvel

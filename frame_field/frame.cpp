/*
 * Frames are three stored direction vectors, one per local axis, and every operation here builds
 * or reads that array. Sums and scalings copy the left frame and then change the copy axis by
 * axis. Only the three-dimensional version is compiled.
 */
#include "frame_field/frame.h"

namespace orvel
{
    template <index_t dimension>
    Frame<dimension>::Frame()
    {
        for (local_index_t axis = 0; axis < dimension; axis++)
        {
            // Only coordinate `axis` of direction `axis` is set to 1. This gives the identity
            // described in the header, with the other coordinates left as the Vector default
            // leaves them.
            directions_[axis].set_value(axis, 1.);
        }
    }

    template <index_t dimension>
    Frame<dimension>::Frame(const std::array<Vector<dimension>, dimension>& directions)
        : directions_(directions)
    {
    }

    template <index_t dimension>
    const Vector<dimension>& Frame<dimension>::direction(local_index_t axis) const
    {
        return directions_.at(axis);
    }

    template <index_t dimension>
    void Frame<dimension>::set_direction(
        local_index_t axis, const Vector<dimension>& direction)
    {
        directions_.at(axis) = direction;
    }

    template <index_t dimension>
    Frame<dimension> Frame<dimension>::operator+(const Frame& other) const
    {
        // Starts from a copy of this frame and adds the other frame axis by axis. For example,
        // identity plus identity gives directions (2,0,0), (0,2,0) and (0,0,2).
        Frame result{directions_};
        for (local_index_t axis = 0; axis < dimension; axis++)
        {
            result.directions_[axis] += other.directions_[axis];
        }
        return result;
    }

    template <index_t dimension>
    Frame<dimension> Frame<dimension>::operator*(double multiplier) const
    {
        // The copy is scaled in place. For example, identity times 0.5 gives three axis vectors of
        // length 0.5.
        Frame result{directions_};
        for (auto& direction : result.directions_)
        {
            direction *= multiplier;
        }
        return result;
    }

    // Because the member definitions live in this file, other dimensions have no compiled code to
    // link against.
    template class Frame<3>;
} // namespace orvel

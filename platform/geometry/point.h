/*
 * Point and Vector share one CRTP base, Coordinates, which stores a fixed array of doubles and
 * does componentwise arithmetic that returns the derived type, so Point - Point gives a Point and
 * Vector + Vector a Vector. Vector adds the dot product, length, normalization and a 3D-only cross
 * product. The free operators move a Point by a Vector by viewing the point as a vector from the
 * origin and wrapping the sum back into a Point. Division checks its divisor and throws
 * QuenmarException near zero, and normalize relies on that check for a zero vector.
 */
#pragma once

#include <array>
#include <cmath>
#include <initializer_list>
#include <string>

#include <absl/strings/str_cat.h>

#include "platform/basic/quenmar_exception.h"

namespace orvel
{
    namespace detail
    {
        /// Coordinates shared by Point and Vector; arithmetic returns Derived.
        template <typename Derived, index_t dimension>
        class Coordinates
        {
        public:
            Coordinates()
            {
                // Default construction zero-fills, so Point() is the origin and Vector() the zero
                // vector.
                values_.fill(0.);
            }
            explicit Coordinates(const std::array<double, dimension>& values)
                : values_(values)
            {
            }

            double value(local_index_t axis) const
            {
                // Unchecked access: axis must be below dimension.
                return values_[axis];
            }
            void set_value(local_index_t axis, double value)
            {
                values_[axis] = value;
            }
            const std::array<double, dimension>& values() const
            {
                return values_;
            }

            bool operator==(const Derived& other) const
            {
                // Exact comparison of each double: 0. equals -0., and a NaN coordinate makes
                // points unequal even to themselves.
                return values_ == other.values_;
            }
            bool operator!=(const Derived& other) const
            {
                return !(*this == other);
            }
            /// Equal within GLOBAL_EPSILON in Euclidean distance.
            bool inexact_equal(const Derived& other) const
            {
                // Compares squared distance to squared epsilon, which avoids a square root; the
                // test is strict, so a distance of exactly GLOBAL_EPSILON is not equal.
                double squared{0};
                for (index_t i = 0; i < dimension; i++)
                {
                    const double diff = values_[i] - other.values_[i];
                    squared += diff * diff;
                }
                return squared < GLOBAL_EPSILON * GLOBAL_EPSILON;
            }

            Derived operator+(const Derived& other) const
            {
                // Starts zeroed by the default constructor; every coordinate is then overwritten.
                Derived result;
                for (index_t i = 0; i < dimension; i++)
                {
                    result.values_[i] = values_[i] + other.values_[i];
                }
                return result;
            }
            Derived operator-(const Derived& other) const
            {
                Derived result;
                for (index_t i = 0; i < dimension; i++)
                {
                    result.values_[i] = values_[i] - other.values_[i];
                }
                return result;
            }
            Derived operator-() const
            {
                // Negation is multiplication by -1.
                return *this * -1.;
            }
            Derived operator*(double multiplier) const
            {
                Derived result;
                for (index_t i = 0; i < dimension; i++)
                {
                    result.values_[i] = values_[i] * multiplier;
                }
                return result;
            }
            /// Throws QuenmarException unless |divider| > 1e-30 (NaN throws).
            Derived operator/(double divider) const
            {
                // Written as a negated comparison so a NaN divisor also throws, since any
                // comparison with NaN is false; 1e-31 throws while 1e-29 divides.
                if (!(std::fabs(divider) > 1e-30))
                {
                    throw QuenmarException{
                        "[Point::operator/] Cannot divide Point by something close to zero"};
                }
                Derived result;
                for (index_t i = 0; i < dimension; i++)
                {
                    result.values_[i] = values_[i] / divider;
                }
                return result;
            }
            Derived& operator+=(const Derived& other)
            {
                for (index_t i = 0; i < dimension; i++)
                {
                    values_[i] += other.values_[i];
                }
                return static_cast<Derived&>(*this);
            }
            Derived& operator-=(const Derived& other)
            {
                for (index_t i = 0; i < dimension; i++)
                {
                    values_[i] -= other.values_[i];
                }
                return static_cast<Derived&>(*this);
            }
            Derived& operator*=(double multiplier)
            {
                for (auto& value : values_)
                {
                    value *= multiplier;
                }
                return static_cast<Derived&>(*this);
            }
            Derived& operator/=(double divider)
            {
                // Goes through operator/, so the same check applies, and on a throw the object is
                // left unchanged.
                return static_cast<Derived&>(*this) = *this / divider;
            }

            /// Coordinates separated by spaces.
            std::string string() const
            {
                std::string result;
                for (index_t i = 0; i < dimension; i++)
                {
                    // No separator before the first coordinate; (1, 2.5) gives "1 2.5".
                    absl::StrAppend(&result, i == 0 ? "" : " ", values_[i]);
                }
                return result;
            }

        protected:
            // Protected so Vector's dot and cross can read other.values_ directly.
            std::array<double, dimension> values_;
        };
    } // namespace detail

    /// A position in dimension 1, 2 or 3.
    template <index_t dimension>
    class Point : public detail::Coordinates<Point<dimension>, dimension>
    {
        using Base = detail::Coordinates<Point<dimension>, dimension>;

    public:
        using Base::Base;
        // Uses the base default constructor, so a new Point is the origin.
        Point() = default;
    };

    /// A direction or displacement in dimension 1, 2 or 3.
    template <index_t dimension>
    class Vector : public detail::Coordinates<Vector<dimension>, dimension>
    {
        using Base = detail::Coordinates<Vector<dimension>, dimension>;

    public:
        using Base::Base;
        Vector() = default;
        // The point's position relative to the origin.
        explicit Vector(const Point<dimension>& point) : Base(point.values()) {}
        /// The displacement from `from` to `to`.
        Vector(const Point<dimension>& from, const Point<dimension>& to)
            : Base((to - from).values())
        {
        }

        double dot(const Vector& other) const
        {
            double result{0};
            for (index_t i = 0; i < dimension; i++)
            {
                // Sum of componentwise products.
                result += this->values_[i] * other.values_[i];
            }
            return result;
        }
        double length2() const
        {
            return dot(*this);
        }
        double length() const
        {
            // Square root of length2(), so the zero vector has length 0.
            return std::sqrt(length2());
        }
        /// Unit vector; throws QuenmarException for a length not above 1e-30.
        Vector normalize() const
        {
            // A zero vector has length 0, which operator/ rejects by throwing.
            return *this / length();
        }
        // The defaulted template parameter d makes cross exist only when dimension is 3.
        template <index_t d = dimension, typename = std::enable_if_t<d == 3>>
        Vector cross(const Vector& other) const
        {
            const auto& a = this->values_;
            const auto& b = other.values_;
            // Standard right-handed cross product; (1,0,0) x (0,1,0) gives (0*0-0*1, 0*0-1*0,
            // 1*1-0*0) = (0,0,1).
            return Vector{{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                a[0] * b[1] - a[1] * b[0]}};
        }
    };

    template <index_t dimension>
    Point<dimension> operator+(const Point<dimension>& point, const Vector<dimension>& vector)
    {
        // Adds in Vector space and wraps the coordinates back into a Point; Point + Point from the
        // base class also exists and also gives a Point.
        return Point<dimension>{(Vector<dimension>{point} + vector).values()};
    }
    template <index_t dimension>
    Point<dimension> operator-(const Point<dimension>& point, const Vector<dimension>& vector)
    {
        // Moves the point back along the vector, the same way through Vector.
        return Point<dimension>{(Vector<dimension>{point} - vector).values()};
    }

    using Point1D = Point<1>;
    using Point2D = Point<2>;
    using Point3D = Point<3>;
    using Vector1D = Vector<1>;
    using Vector2D = Vector<2>;
    using Vector3D = Vector<3>;
} // namespace orvel

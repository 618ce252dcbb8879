#pragma once

#include <array>
#include <utility>

#include <Eigen/Core>

#include "platform/geometry/point.h"

// Band-4 harmonic description of frames.
//
// A frame (three orthogonal axes, whatever their order and signs) is described
// by the nine coefficients of a degree-4 real spherical-harmonic function that
// every rotation of the cube onto itself leaves unchanged. Basis: the real
// orthonormal spherical harmonics of degree 4 without the Condon-Shortley
// phase; index i stands for the order m = i - 4, with (x, y, z) a unit vector:
//   0: (3/4) sqrt(35/pi) x y (x^2 - y^2)
//   1: (3/4) sqrt(35/(2 pi)) (3x^2 - y^2) y z
//   2: (3/4) sqrt(5/pi) x y (7z^2 - 1)
//   3: (3/4) sqrt(5/(2 pi)) y z (7z^2 - 3)
//   4: (3/16) sqrt(1/pi) (35z^4 - 30z^2 + 3)
//   5: (3/4) sqrt(5/(2 pi)) x z (7z^2 - 3)
//   6: (3/8) sqrt(5/pi) (x^2 - y^2) (7z^2 - 1)
//   7: (3/4) sqrt(35/(2 pi)) (x^2 - 3y^2) x z
//   8: (3/16) sqrt(35/pi) (x^2 (x^2 - 3y^2) - y^2 (3x^2 - y^2))
// Matrices act on column vectors. For a rotation R, rho(R) is the orthogonal
// 9 x 9 matrix mapping c to the coefficients of u -> f_c(R^T u), so that
// rho(R1 R2) = rho(R1) rho(R2). The frame whose axes are the columns of R is
// described by rho(R) reference_band4_frame. Rx, Ry, Rz are the right-handed
// rotations about x, y, z. Angle triples are Vector<3> (x, y, z) in radians.
//
// The tables below are filled once while the library is loaded and are
// read-only afterwards, so any thread may read them.

namespace orvel
{
    namespace detail
    {
        using Band4Vector = Eigen::Matrix<double, 9, 1>;
        using Band4Matrix = Eigen::Matrix<double, 9, 9>;
        using RotationMatrix = Eigen::Matrix3d;

        /// cos(pi/8): a frame axis counts as following a surface normal when
        /// their dot product exceeds it.
        extern const double normal_alignment_cosine;
        /// atan2(0, 1) / (2 pi) = 0: the parameter of the unit-circle pair (1, 0).
        extern const double fixed_pair_parameter;
        /// sqrt(7/12), the weight of the order-0 coefficient in the reference frame.
        extern const double sqrt_7_12;
        /// Unit 9-vectors at indices 0, 4 and 8.
        extern const Band4Vector band4_e0;
        extern const Band4Vector band4_e4;
        extern const Band4Vector band4_e8;
        /// The identity frame: the degree-4 part of x^4 + y^4 + z^4 on the
        /// unit sphere scaled to length 1, (0, 0, 0, 0, sqrt(7/12), 0, 0, 0, sqrt(5/12)).
        extern const Band4Vector reference_band4_frame;
        /// rho(Rx(pi/2)).
        extern const Band4Matrix band4_rotation_x90;
        /// Lx, Ly, Lz: antisymmetric generators with exp(t Lx) = rho(Rx(t)) and
        /// so on, and Lx Ly - Ly Lx = Lz.
        extern const std::array<Band4Matrix, 3> band4_generators;
        /// rho(Ry(pi/2)) = X90^T rho(Rz(pi/2)) X90.
        extern const Band4Matrix band4_rotation_y90;
        /// Angle triples of the five reference rotations: (0, 0, 0),
        /// (pi/4, 0, 0), (0, pi/4, 0), (0, 0, pi/4), (pi/4, 0, pi/4).
        extern const std::array<Vector<3>, 5>
            reference_rotation_angles;
        /// F_i = band4_rotation(reference_rotation_angles[i]) reference_band4_frame.
        extern const std::array<Band4Vector, 5>
            reference_band4_frames;

        /// rho(Rz(angle)): entry (i, i) = cos(|i - 4| angle), entry (i, 8 - i)
        /// = sin((4 - i) angle) for i != 4, all others 0.
        Band4Matrix band4_z_rotation(double angle);

        /// rho(Rx(x) Ry(y) Rz(z)), formed as ((Y90 Zx) Y90^T) ((X90^T Zy) X90) Zz
        /// with Zt = band4_z_rotation(t).
        Band4Matrix band4_rotation(const Vector<3>& angles);

        /// band4_rotation(angles) times the vector, applied factor by factor:
        /// seven 9 x 9 matrix-vector products instead of forming the matrix.
        Band4Vector band4_rotate(
            const Vector<3>& angles, const Band4Vector& vector);

        /// Rx(x) Ry(y) Rz(z): the rotation whose band-4 matrix is
        /// band4_rotation(angles).
        RotationMatrix band4_rotation_matrix(const Vector<3>& angles);

        /// Ry(y) Rz(z) Rx(x). Beware: not the factor order of band4_rotation.
        RotationMatrix euler_rotation_matrix(
            const Vector<3>& angles);

        /// Angles (x, y, z) with Rz(z) Ry(y) Rx(x) equal to the rotation about
        /// the axis `from` x `to` (cross product) by the angle whose sine is
        /// the length of that cross product, clamped to 1 (so at most pi/2).
        /// Returns (0, 0, 0) when that angle is below 1e-6 (parallel or zero
        /// vectors). With from = (0, 0, 1) and a unit `to`, Rx(x) Ry(y) Rz(z)
        /// maps (0, 0, 1) to (to_x, to_y, |to_z|).
        /// Throws QuenmarException "[Point::operator/] Cannot divide Point by
        /// something close to zero" when a component is NaN.
        Vector<3> normal_rotation_angles(
            const Vector<3>& from, const Vector<3>& to);

        /// The index i of the reference frame F_i with the largest dot
        /// product with `coefficients` (lower i on ties; 0 when no score
        /// exceeds -1, i.e. for NaN input).
        std::size_t best_reference_index(
            const Band4Vector& coefficients);

        /// The reference frame F_i with the largest dot product with
        /// `coefficients` (lower i on ties; reference 0 when no score exceeds
        /// -1, i.e. for NaN input). Returns the columns of
        /// euler_rotation_matrix(reference_rotation_angles[i]) and F_i. For
        /// reference 4 these axes are the columns of Rz(pi/4) Rx(pi/4), not
        /// the frame F_4 describes.
        std::pair<std::array<Vector<3>, 3>, Band4Vector>
            best_reference_rotation(const Band4Vector& coefficients);
    } // namespace detail
} // namespace orvel

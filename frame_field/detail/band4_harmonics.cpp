/*
 * Builds the band-4 harmonic tables that describe frames and the rotations acting on them: fixed
 * matrices for the quarter turns about x and y, the three generators, and five reference frames,
 * all namespace-scope constants computed once at load time. Any rotation rho(Rx Ry Rz) is
 * assembled from z-rotation matrices, which have a closed form, conjugated by the two quarter
 * turns. It is built either as a full matrix or applied factor by factor to a vector. Alongside
 * are 3 x 3 Euler rotation builders, a decomposition into angles of the rotation taking one vector
 * towards another, and a search for the reference frame closest to given coefficients.
 */
#include "frame_field/detail/band4_harmonics.h"

#include <cmath>

#include <Eigen/Geometry>

namespace orvel
{
    namespace detail
    {
        namespace
        {
            constexpr double PI = 3.14159265358979323846;
            constexpr double HALF_PI = 1.5707963267948966;
            constexpr double QUARTER_PI = 0.7853981633974483;
            // Below this angle a normal rotation is treated as no rotation; it is also the
            // tolerance for detecting gimbal lock in the angle decomposition.
            constexpr double ANGLE_EPSILON = 1e-6;

            // One nonzero entry of a sparse 9 x 9 table, given as row, column and value.
            struct MatrixEntry
            {
                Eigen::Index row;
                Eigen::Index column;
                double value;
            };

            template <std::size_t size>
            Band4Matrix sparse_band4_matrix(const std::array<MatrixEntry, size>& entries)
            {
                // Entries not listed stay zero, and a repeated (row, column) would keep its last
                // value.
                Band4Matrix result = Band4Matrix::Zero();
                for (const auto& entry : entries)
                {
                    result(entry.row, entry.column) = entry.value;
                }
                return result;
            }

            // rho(Rx(pi/2)) written out entry by entry: 21 nonzeros, and row 4, the order-0
            // coefficient, mixes only with indices 4, 6 and 8.
            Band4Matrix make_rotation_x90()
            {
                const double s2 = std::sqrt(2.) / 4.;
                const double s5 = std::sqrt(5.) / 4.;
                const double s7 = std::sqrt(7.) / 4.;
                const double s14 = std::sqrt(14.) / 4.;
                const double s35 = std::sqrt(35.) / 8.;
                return sparse_band4_matrix(std::array<MatrixEntry, 21>{{
                    {0, 5, s14}, {0, 7, -s2},                 //
                    {1, 1, -3. / 4.}, {1, 3, s7},             //
                    {2, 5, s2}, {2, 7, s14},                  //
                    {3, 1, s7}, {3, 3, 3. / 4.},              //
                    {4, 4, 3. / 8.}, {4, 6, s5}, {4, 8, s35}, //
                    {5, 0, -s14}, {5, 2, -s2},                //
                    {6, 4, s5}, {6, 6, 1. / 2.}, {6, 8, -s7}, //
                    {7, 0, s2}, {7, 2, -s14},                 //
                    {8, 4, s35}, {8, 6, -s7}, {8, 8, 1. / 8.} //
                }});
            }

            // Lx and Ly are written out, and each is antisymmetric: for example (0, 7) = -sqrt(2)
            // pairs with (7, 0) = sqrt(2).
            std::array<Band4Matrix, 3> make_generators()
            {
                const double s2 = std::sqrt(2.);
                const double s72 = std::sqrt(7. / 2.);
                const double s92 = 3. / std::sqrt(2.);
                const double s10 = std::sqrt(10.);
                const auto lx = sparse_band4_matrix(std::array<MatrixEntry, 14>{{
                    {0, 7, -s2}, {1, 6, -s72}, {1, 8, -s2}, {2, 5, -s92}, {2, 7, -s72},
                    {3, 4, -s10}, {3, 6, -s92}, {4, 3, s10}, {5, 2, s92}, {6, 1, s72},
                    {6, 3, s92}, {7, 0, s2}, {7, 2, s72}, {8, 1, s2} //
                }});
                const auto ly = sparse_band4_matrix(std::array<MatrixEntry, 14>{{
                    {0, 1, s2}, {1, 0, -s2}, {1, 2, s72}, {2, 1, -s72}, {2, 3, s92},
                    {3, 2, -s92}, {4, 5, -s10}, {5, 4, s10}, {5, 6, -s92}, {6, 5, s92},
                    {6, 7, -s72}, {7, 6, s72}, {7, 8, -s2}, {8, 7, s2} //
                }});
                // Lz pairs the cos(m phi) and sin(m phi) coefficients: (i, 8 - i) = 4 - i.
                Band4Matrix lz = Band4Matrix::Zero();
                for (Eigen::Index i = 0; i < 9; i++)
                {
                    if (i != 4)
                    {
                        // Example: (0, 8) = 4 and (8, 0) = -4, the derivatives at angle 0 of the
                        // sin((4 - i) angle) entries of band4_z_rotation, so lz is antisymmetric.
                        // Index 4 stays zero because rotations about z leave the order-0
                        // coefficient fixed.
                        lz(i, 8 - i) = static_cast<double>(4 - i);
                    }
                }
                return {lx, ly, lz};
            }

            // Reads the global band4_rotation_x90, so it must run after that table is built.
            Band4Matrix make_rotation_y90()
            {
                const Band4Matrix x90t_z90 =
                    band4_rotation_x90.transpose() * band4_z_rotation(HALF_PI);
                return x90t_z90 * band4_rotation_x90;
            }

            // Rotates the identity frame by each reference angle triple through the full
            // band4_rotation, which needs both quarter-turn tables and the angle table to be
            // ready.
            std::array<Band4Vector, 5> make_reference_frames()
            {
                std::array<Band4Vector, 5> result;
                for (std::size_t i = 0; i < result.size(); i++)
                {
                    result[i] = band4_rotation(reference_rotation_angles[i]) *
                                reference_band4_frame;
                }
                return result;
            }
        } // namespace

        // Definition order is initialisation order: each table uses only the
        // ones above it.
        const double normal_alignment_cosine = std::cos(PI / 8.);
        const double fixed_pair_parameter = std::atan2(0., 1.) / (2. * PI);
        const double sqrt_7_12 = std::sqrt(7. / 12.);
        const Band4Vector band4_e0 = Band4Vector::Unit(0);
        const Band4Vector band4_e4 = Band4Vector::Unit(4);
        const Band4Vector band4_e8 = Band4Vector::Unit(8);
        // Has length 1 since 7/12 + 5/12 = 1, and every F_i keeps that length because each rho is
        // orthogonal.
        const Band4Vector reference_band4_frame =
            sqrt_7_12 * band4_e4 + std::sqrt(5. / 12.) * band4_e8;
        const Band4Matrix band4_rotation_x90 = make_rotation_x90();
        const std::array<Band4Matrix, 3> band4_generators = make_generators();
        const Band4Matrix band4_rotation_y90 = make_rotation_y90();
        // Must be set before reference_band4_frames, which reads it through make_reference_frames.
        const std::array<Vector<3>, 5> reference_rotation_angles{{
            Vector<3>{{0., 0., 0.}},
            Vector<3>{{QUARTER_PI, 0., 0.}},
            Vector<3>{{0., QUARTER_PI, 0.}},
            Vector<3>{{0., 0., QUARTER_PI}},
            Vector<3>{{QUARTER_PI, 0., QUARTER_PI}},
        }};
        const std::array<Band4Vector, 5> reference_band4_frames = make_reference_frames();

        // Each pair (i, 8 - i) with i != 4 forms a 2 x 2 plane rotation by |i - 4| times the
        // angle. Example with angle pi/2: (0, 0) = cos(2 pi) = 1 and (0, 8) = sin(2 pi) = 0, while
        // (3, 3) = cos(pi/2) = 0, (3, 5) = 1 and (5, 3) = sin(-pi/2) = -1.
        Band4Matrix band4_z_rotation(double angle)
        {
            Band4Matrix result = Band4Matrix::Zero();
            // Order 0 is unchanged by rotations about z; the loop skips it.
            result(4, 4) = 1.;
            for (int i = 0; i < 9; i++)
            {
                if (i == 4)
                {
                    continue;
                }
                result(i, i) = std::cos(std::abs(i - 4) * angle);
                result(i, 8 - i) = std::sin((4 - i) * angle);
            }
            return result;
        }

        Band4Matrix band4_rotation(const Vector<3>& angles)
        {
            const auto zx = band4_z_rotation(angles.value(0));
            const auto zy = band4_z_rotation(angles.value(1));
            const auto zz = band4_z_rotation(angles.value(2));
            // Conjugating Rz by the quarter turns about y and x gives Rx and Ry.
            // Coefficient-wise products: Eigen's blocked product costs several
            // times more on 9 x 9 matrices, and the projection calls this at
            // every step of every vertex.
            const Band4Matrix y90_zx = band4_rotation_y90.lazyProduct(zx);
            const Band4Matrix p1 = y90_zx.lazyProduct(band4_rotation_y90.transpose());
            const Band4Matrix x90t_zy = band4_rotation_x90.transpose().lazyProduct(zy);
            const Band4Matrix p2 = x90t_zy.lazyProduct(band4_rotation_x90);
            // The product is formed in the order x, y, z, the same order band4_rotation_matrix
            // uses.
            const Band4Matrix p1_p2 = p1.lazyProduct(p2);
            return p1_p2.lazyProduct(zz);
        }

        // Applies the same seven factors as band4_rotation, from right to left. First Zz; then
        // X90, Zy and X90^T, which together rotate about y; then Y90^T, Zx and Y90, which together
        // rotate about x.
        Band4Vector band4_rotate(const Vector<3>& angles, const Band4Vector& vector)
        {
            // Coefficient-wise products alias their operand: each factor writes
            // a new vector.
            const Band4Vector zz = band4_z_rotation(angles.value(2)).lazyProduct(vector);
            const Band4Vector x90_zz = band4_rotation_x90.lazyProduct(zz);
            const Band4Vector p2 = band4_z_rotation(angles.value(1)).lazyProduct(x90_zz);
            const Band4Vector x90t_p2 = band4_rotation_x90.transpose().lazyProduct(p2);
            const Band4Vector y90t_x90t_p2 = band4_rotation_y90.transpose().lazyProduct(x90t_p2);
            const Band4Vector zx = band4_z_rotation(angles.value(0)).lazyProduct(y90t_x90t_p2);
            return band4_rotation_y90.lazyProduct(zx);
        }

        // The matrix is filled row by row. With all angles zero every cosine is 1 and every sine
        // vanishes, which leaves the identity.
        RotationMatrix euler_rotation_matrix(const Vector<3>& angles)
        {
            const double cx = std::cos(angles.value(0));
            const double sx = std::sin(angles.value(0));
            const double cy = std::cos(angles.value(1));
            const double sy = std::sin(angles.value(1));
            const double cz = std::cos(angles.value(2));
            const double sz = std::sin(angles.value(2));
            RotationMatrix result;
            result << cy * cz, sx * sy - cx * cy * sz, cx * sy + sx * cy * sz, //
                sz, cx * cz, -sx * cz,                                         //
                -sy * cz, sx * cy + cx * sy * sz, cx * cy - sx * sy * sz;
            return result;
        }

        // Worked example: from = (0, 0, 1) and to = (1, 0, 0) give axis (0, 1, 0), length 1 and
        // theta = pi/2. Then r20 = -1, and the gimbal branch returns (atan2(0, 1), pi/2, 0) = (0,
        // pi/2, 0), the quarter turn about y that takes z to x.
        Vector<3> normal_rotation_angles(const Vector<3>& from, const Vector<3>& to)
        {
            const auto axis = from.cross(to);
            const double length = axis.length();
            // The clamp keeps asin defined when rounding pushes the length above 1;
            // its argument order lets a NaN length through, to be refused below.
            const double theta = std::asin(std::min(std::max(length, -1.), 1.));
            // A zero cross product would make the division below undefined; this early return also
            // covers input that is nearly parallel.
            if (theta < ANGLE_EPSILON)
            {
                return Vector<3>{};
            }
            const auto k = axis / length;
            const double k0 = k.value(0);
            const double k1 = k.value(1);
            const double k2 = k.value(2);
            // Rodrigues: R = cos(theta) I + sin(theta) [k]x + (1 - cos(theta)) k k^T.
            const double ct = std::cos(theta);
            const double st = std::sin(theta);
            const double t = 1. - ct;
            const double r00 = k0 * k0 * t + ct;
            const double r10 = k0 * k1 * t + k2 * st;
            const double r20 = k0 * k2 * t - k1 * st;
            const double r21 = k1 * k2 * t + k0 * st;
            const double r22 = k2 * k2 * t + ct;
            const double r01 = k0 * k1 * t - k2 * st;
            const double r02 = k0 * k2 * t + k1 * st;
            // Decompose R = Rz(z) Ry(y) Rx(x); at y = +-pi/2 (gimbal lock) z is 0.
            if (std::fabs(std::fabs(r20) - 1.) > ANGLE_EPSILON)
            {
                // Here |y| < pi/2, so cos_y > 0, and dividing by it keeps the signs that atan2
                // needs.
                const double y = -std::asin(r20);
                const double cos_y = std::cos(y);
                const double x = std::atan2(r21 / cos_y, r22 / cos_y);
                const double z = std::atan2(r10 / cos_y, r00 / cos_y);
                return Vector<3>{{x, y, z}};
            }
            // When r20 is near -1, y is pi/2 and z is fixed at 0, so x takes the whole remaining
            // twist read from r01 and r02.
            if (std::fabs(r20 + 1.) < ANGLE_EPSILON)
            {
                return Vector<3>{{std::atan2(r01, r02), HALF_PI, 0.}};
            }
            return Vector<3>{{std::atan2(-r01, -r02), -HALF_PI, 0.}};
        }

        // Eigen composes the three angle-axis rotations as quaternions before converting, which
        // gives Rx(x) Ry(y) Rz(z).
        RotationMatrix band4_rotation_matrix(const Vector<3>& angles)
        {
            const Eigen::AngleAxisd x{angles.value(0), Eigen::Vector3d::UnitX()};
            const Eigen::AngleAxisd y{angles.value(1), Eigen::Vector3d::UnitY()};
            const Eigen::AngleAxisd z{angles.value(2), Eigen::Vector3d::UnitZ()};
            return (x * y * z).toRotationMatrix();
        }

        std::size_t best_reference_index(const Band4Vector& coefficients)
        {
            // Each F_i has length 1, so for a unit-length input the score is the cosine of the
            // angle between it and F_i.
            double best{-1};
            std::size_t chosen{0};
            for (std::size_t i = 0; i < reference_band4_frames.size(); i++)
            {
                const double score = reference_band4_frames[i].dot(coefficients);
                if (score > best)
                {
                    best = score;
                    chosen = i;
                }
            }
            return chosen;
        }

        std::pair<std::array<Vector<3>, 3>, Band4Vector> best_reference_rotation(
            const Band4Vector& coefficients)
        {
            const auto chosen = best_reference_index(coefficients);
            const auto rotation = euler_rotation_matrix(reference_rotation_angles[chosen]);
            // Column j of the rotation is taken as frame axis j.
            std::array<Vector<3>, 3> axes;
            for (Eigen::Index j = 0; j < 3; j++)
            {
                axes[j] = Vector<3>{{rotation(0, j), rotation(1, j), rotation(2, j)}};
            }
            return {axes, reference_band4_frames[chosen]};
        }
    } // namespace detail
} // namespace orvel

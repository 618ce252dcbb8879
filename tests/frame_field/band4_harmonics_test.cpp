/*
 * Checks the frame-field library's band-4 spherical-harmonic helpers against an independent
 * oracle: a hand-written real basis of nine functions and a product quadrature on the unit sphere.
 * Projecting rotated basis functions through that quadrature gives the 9×9 matrix of any 3×3
 * rotation, and every rotation table, generator and Euler-angle helper is compared with it. The
 * tests also fix which order of axis rotations each helper composes, how normal_rotation_angles
 * turns one direction into another, and which of the five reference frames and axes
 * best_reference_rotation picks, including for zero, NaN and scaled input.
 */
#include "frame_field/detail/band4_harmonics.h"

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include "platform/basic/quenmar_exception.h"

namespace orvel
{
    namespace detail
    {
        namespace
        {
            constexpr double PI = 3.14159265358979323846;
            // Matrices built from tables and from the quadrature must agree to this absolute error
            // in every entry.
            constexpr double TOLERANCE = 1e-12;

            // The nine real band-4 harmonics, written out independently of the
            // library so that its tables can be checked against them.
            Band4Vector basis(const Eigen::Vector3d& u)
            {
                // The input is expected to be a unit vector; the formulas use the sphere's 1 in
                // place of x² + y² + z².
                const double x = u.x();
                const double y = u.y();
                const double z = u.z();
                const double x2 = x * x;
                const double y2 = y * y;
                const double z2 = z * z;
                Band4Vector result;
                // Entry 4 depends on z alone, while entries 0 and 8 depend on x and y alone. The
                // order must match the library's Band4Vector, because the tests compare
                // coefficients one by one.
                result << 0.75 * std::sqrt(35. / PI) * x * y * (x2 - y2),
                    0.75 * std::sqrt(35. / (2. * PI)) * (3. * x2 - y2) * y * z,
                    0.75 * std::sqrt(5. / PI) * x * y * (7. * z2 - 1.),
                    0.75 * std::sqrt(5. / (2. * PI)) * y * z * (7. * z2 - 3.),
                    3. / 16. * std::sqrt(1. / PI) * (35. * z2 * z2 - 30. * z2 + 3.),
                    0.75 * std::sqrt(5. / (2. * PI)) * x * z * (7. * z2 - 3.),
                    3. / 8. * std::sqrt(5. / PI) * (x2 - y2) * (7. * z2 - 1.),
                    0.75 * std::sqrt(35. / (2. * PI)) * (x2 - 3. * y2) * x * z,
                    3. / 16. * std::sqrt(35. / PI) *
                        (x2 * (x2 - 3. * y2) - y2 * (3. * x2 - y2));
                return result;
            }

            // Gauss-Legendre in z times a uniform rule in phi: exact for
            // polynomials of degree 2 * 10 - 1 in z and trigonometric degree 19
            // in phi, far above the degree 8 of a product of two band-4 functions.
            struct SphereQuadrature
            {
                // Points on the unit sphere and their weights. The weights add up to 2 × 2π = 4π,
                // the area of the sphere.
                std::vector<Eigen::Vector3d> points;
                std::vector<double> weights;
            };

            SphereQuadrature make_sphere_quadrature()
            {
                constexpr int NB_Z = 10;
                constexpr int NB_PHI = 20;
                SphereQuadrature result;
                for (int i = 0; i < NB_Z; i++)
                {
                    // A close first guess for the i-th root of the degree-10 Legendre polynomial,
                    // which Newton's method then refines.
                    double z = std::cos(PI * (i + 0.75) / (NB_Z + 0.5));
                    double derivative{0};
                    for (int iteration = 0; iteration < 100; iteration++)
                    {
                        double previous{1};
                        double current{z};
                        // The three-term recurrence k P_k = (2k − 1) z P_{k−1} − (k − 1) P_{k−2}.
                        // It leaves P_10(z) in current and P_9(z) in previous.
                        for (int k = 2; k <= NB_Z; k++)
                        {
                            const double next =
                                ((2. * k - 1.) * z * current - (k - 1.) * previous) / k;
                            previous = current;
                            current = next;
                        }
                        // Uses the identity P_n'(z) = n (z P_n − P_{n−1}) / (z² − 1). The last
                        // derivative computed is kept for the weight below.
                        derivative = NB_Z * (z * current - previous) / (z * z - 1.);
                        const double step = current / derivative;
                        z -= step;
                        if (std::fabs(step) < 1e-16)
                        {
                            break;
                        }
                    }
                    // The Gauss-Legendre weight 2 / ((1 − z²) P_n'(z)²). The ten weights add up to
                    // 2.
                    const double z_weight = 2. / ((1. - z * z) * derivative * derivative);
                    const double radius = std::sqrt(1. - z * z);
                    for (int j = 0; j < NB_PHI; j++)
                    {
                        const double phi = 2. * PI * j / NB_PHI;
                        result.points.emplace_back(
                            radius * std::cos(phi), radius * std::sin(phi), z);
                        // The φ rule gives each of the 20 angles the same share, 2π/20, of a full
                        // turn.
                        result.weights.push_back(z_weight * 2. * PI / NB_PHI);
                    }
                }
                return result;
            }

            const SphereQuadrature& sphere_quadrature()
            {
                // Built once on first use and shared by every test.
                static const SphereQuadrature quadrature = make_sphere_quadrature();
                return quadrature;
            }

            // Numerical rho(R): column k holds the coefficients of u -> Y_k(R^T u).
            Band4Matrix numerical_rotation(const Eigen::Matrix3d& rotation)
            {
                const auto& quadrature = sphere_quadrature();
                Band4Matrix result = Band4Matrix::Zero();
                for (std::size_t q = 0; q < quadrature.points.size(); q++)
                {
                    const auto& u = quadrature.points[q];
                    // Entry (i, k) is the quadrature value of ⟨Y_i, Y_k ∘ Rᵀ⟩. With the identity
                    // rotation this is the basis's Gram matrix.
                    result += quadrature.weights[q] * basis(u) *
                              basis(rotation.transpose() * u).transpose();
                }
                return result;
            }

            Eigen::Matrix3d axis_rotation(int axis, double angle)
            {
                return Eigen::AngleAxisd{angle, Eigen::Vector3d::Unit(axis)}
                    .toRotationMatrix();
            }

            Eigen::Matrix3d xyz_rotation(const Vector3D& angles)
            {
                // Composes Rx · Ry · Rz. This is the order the library's band4_rotation is checked
                // against below.
                return axis_rotation(0, angles.value(0)) * axis_rotation(1, angles.value(1)) *
                       axis_rotation(2, angles.value(2));
            }

            // exp(m) by scaling and squaring a Taylor series.
            Band4Matrix exponential(const Band4Matrix& m)
            {
                constexpr int SQUARINGS = 6;
                // Divides by 2⁶ = 64 so that the 20-term series converges fast. The result is then
                // squared six times to undo the division.
                const Band4Matrix scaled = m / std::pow(2., SQUARINGS);
                Band4Matrix result = Band4Matrix::Identity();
                Band4Matrix term = Band4Matrix::Identity();
                for (int k = 1; k <= 20; k++)
                {
                    term = (term * scaled / k).eval();
                    result += term;
                }
                for (int s = 0; s < SQUARINGS; s++)
                {
                    result = (result * result).eval();
                }
                return result;
            }

            template <typename Derived, typename Other>
            void expect_near(const Eigen::MatrixBase<Derived>& actual,
                const Eigen::MatrixBase<Other>& expected, double tolerance = TOLERANCE)
            {
                // Compares the largest absolute entry of the difference and prints both matrices
                // when it is too big.
                EXPECT_LT((actual - expected).cwiseAbs().maxCoeff(), tolerance)
                    << "actual:\n"
                    << actual << "\nexpected:\n"
                    << expected;
            }

            std::vector<Vector3D> random_angles(unsigned seed, int count)
            {
                // A fixed seed keeps the random angles the same on every run. Each angle is drawn
                // from [−π, π).
                std::mt19937 generator{seed};
                std::uniform_real_distribution<double> angle{-PI, PI};
                std::vector<Vector3D> result;
                for (int i = 0; i < count; i++)
                {
                    result.push_back(Vector3D{{angle(generator), angle(generator),
                        angle(generator)}});
                }
                return result;
            }

            Eigen::Vector3d eigen_vector(const Vector3D& vector)
            {
                return {vector.value(0), vector.value(1), vector.value(2)};
            }

            TEST(Band4Harmonics, OracleBasisIsOrthonormal)
            {
                // The oracle basis must be orthonormal under the quadrature; every other check
                // depends on this.
                expect_near(numerical_rotation(Eigen::Matrix3d::Identity()),
                    Band4Matrix::Identity());
            }

            TEST(Band4Harmonics, ScalarConstants)
            {
                // Exact equality, so the library must compute these constants with the same
                // expressions. sqrt_7_12 is about 0.764.
                EXPECT_EQ(normal_alignment_cosine, std::cos(PI / 8.));
                EXPECT_EQ(fixed_pair_parameter, 0.);
                EXPECT_EQ(sqrt_7_12, std::sqrt(7. / 12.));
                EXPECT_EQ(band4_e0, Band4Vector::Unit(0));
                EXPECT_EQ(band4_e4, Band4Vector::Unit(4));
                EXPECT_EQ(band4_e8, Band4Vector::Unit(8));
            }

            TEST(Band4Harmonics, ReferenceFrameIsTheNormalisedCubicHarmonic)
            {
                const auto& quadrature = sphere_quadrature();
                Band4Vector projection = Band4Vector::Zero();
                for (std::size_t q = 0; q < quadrature.points.size(); q++)
                {
                    const auto& u = quadrature.points[q];
                    // Projects x⁴ + y⁴ + z⁴ onto the nine band-4 functions. Normalising the
                    // projection gives the frame that has the cube's symmetry.
                    projection += quadrature.weights[q] * u.array().pow(4).sum() * basis(u);
                }
                expect_near(reference_band4_frame, projection.normalized());

                // Invariant under the quarter turns that generate the cube's rotations.
                for (int axis = 0; axis < 3; axis++)
                {
                    SCOPED_TRACE(axis);
                    // A quarter turn about x, y or z must leave the reference frame unchanged.
                    expect_near(numerical_rotation(axis_rotation(axis, PI / 2.)) *
                                    reference_band4_frame,
                        reference_band4_frame);
                }
            }

            TEST(Band4Harmonics, ZRotationIsTheNumericalRotation)
            {
                // An angle of zero must give exactly the identity, not just a close match.
                EXPECT_EQ(band4_z_rotation(0.), Band4Matrix::Identity());
                // The angle 10 is larger than 2π, so this also checks that angles wrap around.
                for (const double angle : {0.1, -0.7, PI / 2., 2.9, -3.1, 10.})
                {
                    SCOPED_TRACE(angle);
                    expect_near(band4_z_rotation(angle),
                        numerical_rotation(axis_rotation(2, angle)));
                }
            }

            TEST(Band4Harmonics, QuarterTurnTablesAreTheNumericalRotations)
            {
                expect_near(band4_rotation_x90, numerical_rotation(axis_rotation(0, PI / 2.)));
                expect_near(band4_rotation_y90, numerical_rotation(axis_rotation(1, PI / 2.)));
                // A single non-zero Euler angle must reproduce the stored quarter-turn table.
                expect_near(band4_rotation(Vector3D{{PI / 2., 0., 0.}}), band4_rotation_x90);
                expect_near(band4_rotation(Vector3D{{0., PI / 2., 0.}}), band4_rotation_y90);
            }

            TEST(Band4Harmonics, RotationIsTheNumericalRotationOfRxRyRz)
            {
                expect_near(band4_rotation(Vector3D{}), Band4Matrix::Identity());
                for (const auto& angles : random_angles(7, 25))
                {
                    SCOPED_TRACE(angles.string());
                    const Band4Matrix expected = numerical_rotation(xyz_rotation(angles));
                    const auto rotation = band4_rotation(angles);
                    expect_near(rotation, expected);
                    // Applying the rotation to the reference frame and calling band4_rotate must
                    // both give the oracle's rotated frame.
                    expect_near(rotation * reference_band4_frame,
                        expected * reference_band4_frame);
                    expect_near(band4_rotate(angles, reference_band4_frame),
                        expected * reference_band4_frame);
                    // The 3×3 form uses the same Rx · Ry · Rz order.
                    expect_near(band4_rotation_matrix(angles), xyz_rotation(angles));
                }
            }

            TEST(Band4Harmonics, GeneratorsExponentiateToRotations)
            {
                const auto& generators = band4_generators;
                for (int axis = 0; axis < 3; axis++)
                {
                    SCOPED_TRACE(axis);
                    // Each generator must be antisymmetric, as the generator of an orthogonal
                    // matrix is.
                    expect_near(generators[axis].transpose(), -generators[axis]);
                    for (const double t : {0.3, -1.1, 2.5})
                    {
                        SCOPED_TRACE(t);
                        expect_near(exponential(t * generators[axis]),
                            numerical_rotation(axis_rotation(axis, t)));
                    }
                }
                for (const double t : {0.3, -1.1, 2.5})
                {
                    expect_near(exponential(t * generators[2]), band4_z_rotation(t));
                }
                const Band4Matrix commutator =
                    generators[0] * generators[1] - generators[1] * generators[0];
                // [G_x, G_y] = G_z, the same commutator rule as for rotations in 3D. This fixes
                // the sign of each generator.
                expect_near(commutator, generators[2]);
            }

            TEST(Band4Harmonics, EulerRotationMatrixIsRyRzRx)
            {
                EXPECT_EQ(euler_rotation_matrix(Vector3D{}), Eigen::Matrix3d::Identity());
                for (const auto& angles : random_angles(11, 10))
                {
                    SCOPED_TRACE(angles.string());
                    // Unlike band4_rotation_matrix, this helper composes Ry · Rz · Rx.
                    expect_near(euler_rotation_matrix(angles),
                        axis_rotation(1, angles.value(1)) * axis_rotation(2, angles.value(2)) *
                            axis_rotation(0, angles.value(0)));
                }
            }

            TEST(Band4Harmonics, NormalRotationAnglesOfKnownNormals)
            {
                const Vector3D z{{0., 0., 1.}};
                struct Case
                {
                    std::string name;
                    Vector3D normal;
                    Vector3D angles;
                };
                const std::vector<Case> cases{
                    {"same", z, Vector3D{}},
                    {"opposite", Vector3D{{0., 0., -1.}}, Vector3D{}},
                    {"zero", Vector3D{}, Vector3D{}},
                    {"parallel, longer", Vector3D{{0., 0., 5.}}, Vector3D{}},
                    {"x", Vector3D{{1., 0., 0.}}, Vector3D{{0., PI / 2., 0.}}},
                    {"-x", Vector3D{{-1., 0., 0.}}, Vector3D{{0., -PI / 2., 0.}}},
                    {"y", Vector3D{{0., 1., 0.}}, Vector3D{{-PI / 2., 0., 0.}}},
                    {"tilted in xz", Vector3D{{0.6, 0., 0.8}},
                        Vector3D{{0., std::asin(0.6), 0.}}},
                };
                for (const auto& test : cases)
                {
                    SCOPED_TRACE(test.name);
                    const auto angles = normal_rotation_angles(z, test.normal);
                    expect_near(eigen_vector(angles), eigen_vector(test.angles));
                }
            }

            TEST(Band4Harmonics, NormalRotationAnglesDecomposeTheAxisAngleRotation)
            {
                std::mt19937 generator{3};
                std::normal_distribution<double> coordinate;
                const Eigen::Vector3d z = Eigen::Vector3d::UnitZ();
                for (int i = 0; i < 50; i++)
                {
                    const Eigen::Vector3d a = Eigen::Vector3d{coordinate(generator),
                        coordinate(generator), coordinate(generator)}
                                                  .normalized();
                    const Eigen::Vector3d b = Eigen::Vector3d{coordinate(generator),
                        coordinate(generator), coordinate(generator)}
                                                  .normalized();
                    SCOPED_TRACE(i);
                    const auto angles = normal_rotation_angles(Vector3D{{a.x(), a.y(), a.z()}},
                        Vector3D{{b.x(), b.y(), b.z()}});
                    const Eigen::Vector3d axis = a.cross(b);
                    const Eigen::Matrix3d expected =
                        Eigen::AngleAxisd{std::asin(axis.norm()), axis.normalized()}
                            .toRotationMatrix();
                    // The angles, applied as Rz · Ry · Rx, must give the rotation about a × b by
                    // asin(|a × b|). That angle never goes beyond a quarter turn.
                    expect_near(axis_rotation(2, angles.value(2)) *
                                    axis_rotation(1, angles.value(1)) *
                                    axis_rotation(0, angles.value(0)),
                        expected, 1e-9);

                    // How the smoother uses it: z goes to b mirrored into z >= 0,
                    // whichever side of the surface b points to.
                    const Vector3D normal{{b.x(), b.y(), b.z()}};
                    const Vector3D mirrored{{b.x(), b.y(), -b.z()}};
                    const auto from_z = normal_rotation_angles(Vector3D{{0., 0., 1.}}, normal);
                    // Flipping the z sign of the normal must not change the angles, so the angles
                    // cannot tell which side of the surface the normal points to.
                    EXPECT_EQ(from_z,
                        normal_rotation_angles(Vector3D{{0., 0., 1.}}, mirrored));
                    expect_near(xyz_rotation(from_z) * z,
                        Eigen::Vector3d{b.x(), b.y(), std::fabs(b.z())}, 1e-9);
                }
            }

            TEST(Band4Harmonics, NormalRotationAnglesRefuseNaN)
            {
                const double nan = std::numeric_limits<double>::quiet_NaN();
                try
                {
                    normal_rotation_angles(
                        Vector3D{{0., 0., 1.}}, Vector3D{{nan, 0., 1.}});
                    // Reached only if no exception was thrown.
                    ADD_FAILURE() << "no exception";
                }
                catch (const QuenmarException& exception)
                {
                    // The NaN is caught by the point division inside normal_rotation_angles, so
                    // this message comes from Point and not from the helper itself.
                    EXPECT_STREQ(exception.what(),
                        "[Point::operator/] Cannot divide Point by something close to zero");
                }
            }

            // A reference band-4 frame together with the three axis directions expected alongside
            // it.
            struct Reference
            {
                Band4Vector frame;
                std::array<Eigen::Vector3d, 3> axes;
            };

            std::array<Reference, 5> expected_references()
            {
                // h = √0.5 ≈ 0.7071, the cosine and sine of a 45° turn.
                const double h = std::sqrt(0.5);
                const auto frame = [](std::initializer_list<std::pair<int, double>> entries) {
                    Band4Vector result = Band4Vector::Zero();
                    for (const auto& entry : entries)
                    {
                        result(entry.first) = entry.second;
                    }
                    return result;
                };
                // The squared coefficients of each frame add up to 1. For reference 1: 7/192 +
                // 140/192 + 45/192 = 1. For reference 4, counted in 3072ths: 1960 + 280 + 567 +
                // 140 + 125 = 3072. References 1 to 3 turn the identity axes by 45° about x, y and
                // z.
                return {{
                    {frame({{4, std::sqrt(7. / 12.)}, {8, std::sqrt(5. / 12.)}}),
                        {{{1., 0., 0.}, {0., 1., 0.}, {0., 0., 1.}}}},
                    {frame({{4, -std::sqrt(7. / 192.)}, {6, -std::sqrt(35. / 48.)},
                         {8, std::sqrt(15.) / 8.}}),
                        {{{1., 0., 0.}, {0., h, h}, {0., -h, h}}}},
                    {frame({{4, -std::sqrt(7. / 192.)}, {6, std::sqrt(35. / 48.)},
                         {8, std::sqrt(15.) / 8.}}),
                        {{{h, 0., -h}, {0., 1., 0.}, {h, 0., h}}}},
                    {frame({{4, std::sqrt(7. / 12.)}, {8, -std::sqrt(5. / 12.)}}),
                        {{{h, h, 0.}, {-h, h, 0.}, {0., 0., 1.}}}},
                    {frame({{1, std::sqrt(245. / 384.)}, {3, -std::sqrt(35. / 384.)},
                         {4, -std::sqrt(189. / 1024.)}, {6, -std::sqrt(35. / 768.)},
                         {8, -std::sqrt(125. / 3072.)}}),
                        {{{h, h, 0.}, {-0.5, 0.5, h}, {0.5, -0.5, h}}}},
                }};
            }

            void expect_reference(const std::pair<std::array<Vector3D, 3>, Band4Vector>& result,
                const Reference& expected)
            {
                // The frame returned must be the reference itself, whatever the length of the
                // input.
                expect_near(result.second, expected.frame);
                for (int j = 0; j < 3; j++)
                {
                    SCOPED_TRACE(j);
                    expect_near(eigen_vector(result.first[j]), expected.axes[j]);
                }
            }

            TEST(Band4Harmonics, ReferenceFramesAndTheirAxes)
            {
                const auto references = expected_references();
                for (std::size_t i = 0; i < references.size(); i++)
                {
                    SCOPED_TRACE(i);
                    expect_near(reference_band4_frames[i], references[i].frame);
                    // Each reference maximises its own score, also when scaled.
                    EXPECT_EQ(best_reference_index(reference_band4_frames[i]), i);
                    expect_reference(best_reference_rotation(reference_band4_frames[i]),
                        references[i]);
                    // Scaling the input by 2.5 must give the same reference and axes, so the
                    // choice depends only on direction.
                    expect_reference(
                        best_reference_rotation(2.5 * reference_band4_frames[i]),
                        references[i]);

                    Eigen::Matrix3d axes;
                    for (int j = 0; j < 3; j++)
                    {
                        // Each listed axis becomes a column, so the matrix is the rotation that
                        // carries the coordinate axes onto them.
                        axes.col(j) = references[i].axes[j];
                    }
                    const Band4Vector described =
                        numerical_rotation(axes) * reference_band4_frame;
                    if (i < 4)
                    {
                        // The axes are the frame the vector describes.
                        expect_near(described, references[i].frame);
                    }
                    else
                    {
                        // Reference 4 pairs rho(Rx Rz) f0 with the axes of Rz Rx.
                        EXPECT_GT((described - references[i].frame).cwiseAbs().maxCoeff(),
                            0.1);
                        // Reference 4's vector is ρ(Rx(π/4) · Rz(π/4)) applied to the reference
                        // frame, while its listed axes are the columns of Rz(π/4) · Rx(π/4).
                        expect_near(numerical_rotation(axis_rotation(0, PI / 4.) *
                                                       axis_rotation(2, PI / 4.)) *
                                        reference_band4_frame,
                            references[i].frame);
                    }
                }
            }

            TEST(Band4Harmonics, BestReferenceRotationOfDegenerateVectors)
            {
                const auto references = expected_references();
                // A zero vector and an all-NaN vector both fall back to reference 0 instead of
                // throwing.
                EXPECT_EQ(best_reference_index(Band4Vector::Zero()), 0u);
                EXPECT_EQ(best_reference_index(
                              Band4Vector::Constant(std::numeric_limits<double>::quiet_NaN())),
                    0u);
                expect_reference(best_reference_rotation(Band4Vector::Zero()), references[0]);
                // The cube-symmetric reference frame itself must map to reference 0 with the
                // identity axes.
                expect_reference(best_reference_rotation(reference_band4_frame), references[0]);
                expect_reference(best_reference_rotation(Band4Vector::Constant(
                                     std::numeric_limits<double>::quiet_NaN())),
                    references[0]);
            }
        } // namespace
    } // namespace detail
} // namespace orvel

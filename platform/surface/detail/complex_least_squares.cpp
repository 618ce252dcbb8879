#include "platform/surface/detail/complex_least_squares.h"

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <Eigen/OrderingMethods>
#include <Eigen/SparseCholesky>
#include <Eigen/SparseLU>

#include "platform/basic/quenmar_exception.h"

namespace orvel
{
    namespace detail
    {
        namespace
        {
            using Complex = std::complex<double>;

            // Refinement steps, the first solve included: a convergent
            // refinement gains at least a bit per step, and in practice
            // reaches rounding in two or three.
            constexpr int max_steps = 10;

            // A correction below this fraction of the solution: the solution
            // is as accurate as the residual can tell.
            constexpr double converged_correction = 1e-10;

            // A backward stable solve leaves |M^H (b - M x)| at a modest
            // multiple of the unit roundoff times |M| (|M| |x| + |b|).
            constexpr double optimality_tolerance = 1e-10;

            // Iterative refinement of y from 0: y += solve(residual(y)).
            // True once a correction is below rounding; false when the
            // corrections stop halving, run out of steps or stop being
            // finite.
            template <typename Residual, typename Solve>
            bool refine(Eigen::VectorXcd& y, const Residual& residual, const Solve& solve)
            {
                double previous = std::numeric_limits<double>::infinity();
                for (int step = 0; step < max_steps; step++)
                {
                    const Eigen::VectorXcd correction = solve(residual(y));
                    if (!correction.allFinite())
                    {
                        return false;
                    }
                    y += correction;
                    const double size = correction.norm();
                    if (size <= converged_correction * y.norm())
                    {
                        return true;
                    }
                    if (!(size < previous / 2))
                    {
                        return false;
                    }
                    previous = size;
                }
                return false;
            }

            // Normal equations M^H M x = M^H b by LDL^H with Eigen's
            // fill-reducing AMD ordering; the residual of each refinement
            // step comes from M itself, not from the rounded M^H M.
            bool solve_normal_equations(
                const ComplexMatrix& matrix, const Eigen::VectorXcd& rhs, Eigen::VectorXcd& x)
            {
                const ComplexMatrix normal = matrix.adjoint() * matrix;
                const Eigen::SimplicialLDLT<ComplexMatrix> solver(normal);
                if (solver.info() != Eigen::Success)
                {
                    return false;
                }
                x = Eigen::VectorXcd::Zero(matrix.cols());
                return refine(
                    x,
                    [&](const Eigen::VectorXcd& y) -> Eigen::VectorXcd {
                        return matrix.adjoint() * (rhs - matrix * y);
                    },
                    [&](const Eigen::VectorXcd& r) -> Eigen::VectorXcd { return solver.solve(r); });
            }

            // The largest estimated relative error of a solution accepted: a
            // quarter of 1e-6, as the estimate may fall short of the error
            // by a factor of 2 or 3.
            constexpr double max_inaccuracy = 2.5e-7;

            // The error that rounding leaves in x, estimated as LAPACK's
            // refinement does from the bound on the rounding of each
            // residual, eps (|b| + |r| + |M| |x|) row by row, here taken with
            // random signs (a fixed sequence), as rounding errors come: an
            // error bound would take them all aligned with M's weakest mode,
            // which overstates the error of thin strips a hundredfold.
            template <typename Solve>
            double rounding_error_estimate(const ComplexMatrix& matrix, const Eigen::VectorXcd& rhs,
                const Eigen::VectorXcd& r, const Eigen::VectorXcd& x, const Solve& solve)
            {
                const auto rows = matrix.rows();
                Eigen::VectorXd bound = rhs.cwiseAbs() + r.cwiseAbs();
                for (Eigen::Index column = 0; column < matrix.outerSize(); column++)
                {
                    for (ComplexMatrix::InnerIterator entry(matrix, column); entry; ++entry)
                    {
                        bound[entry.row()] += std::abs(entry.value()) * std::abs(x[column]);
                    }
                }
                std::minstd_rand signs{1};
                Eigen::VectorXcd rounding = Eigen::VectorXcd::Zero(rows + matrix.cols());
                for (Eigen::Index i = 0; i < rows; i++)
                {
                    rounding[i] = (signs() % 2 ? 1. : -1.) * std::numeric_limits<double>::epsilon()
                                  * bound[i];
                }
                return solve(rounding).tail(matrix.cols()).cwiseAbs().maxCoeff();
            }

            // The augmented system [I M; M^H 0] [r; x] = [b; 0], r = b - M x.
            Eigen::VectorXcd solve_augmented_system(const ComplexMatrix& matrix,
                const Eigen::VectorXcd& rhs, const char* operation)
            {
                const auto rows = matrix.rows();
                const auto size = rows + matrix.cols();
                std::vector<Eigen::Triplet<Complex>> triplets;
                triplets.reserve(static_cast<std::size_t>(rows + 2 * matrix.nonZeros()));
                for (Eigen::Index i = 0; i < rows; i++)
                {
                    triplets.emplace_back(i, i, 1.);
                }
                for (Eigen::Index column = 0; column < matrix.outerSize(); column++)
                {
                    for (ComplexMatrix::InnerIterator entry(matrix, column); entry; ++entry)
                    {
                        triplets.emplace_back(entry.row(), rows + column, entry.value());
                        triplets.emplace_back(rows + column, entry.row(), std::conj(entry.value()));
                    }
                }
                ComplexMatrix augmented(size, size);
                augmented.setFromTriplets(triplets.begin(), triplets.end());
                augmented.makeCompressed();
                Eigen::SparseLU<ComplexMatrix, Eigen::COLAMDOrdering<int>> solver(augmented);
                if (solver.info() != Eigen::Success)
                {
                    throw QuenmarException{"[", operation,
                        "] Factorization failed: ", solver.lastErrorMessage()};
                }
                Eigen::VectorXcd augmented_rhs = Eigen::VectorXcd::Zero(size);
                augmented_rhs.head(rows) = rhs;
                Eigen::VectorXcd y = Eigen::VectorXcd::Zero(size);
                // Whether or not the corrections reach rounding, the
                // optimality test below judges the result.
                refine(
                    y,
                    [&](const Eigen::VectorXcd& z) -> Eigen::VectorXcd {
                        return augmented_rhs - augmented * z;
                    },
                    [&](const Eigen::VectorXcd& r) -> Eigen::VectorXcd { return solver.solve(r); });
                const Eigen::VectorXcd x = y.tail(matrix.cols());
                const double accuracy = rounding_error_estimate(matrix, rhs, y.head(rows), x,
                                            [&](const Eigen::VectorXcd& v) {
                                                return Eigen::VectorXcd{solver.solve(v)};
                                            })
                                        / x.cwiseAbs().maxCoeff();
                if (!(accuracy <= max_inaccuracy))
                {
                    throw QuenmarException{"[", operation,
                        "] Solving failed: the least-squares problem is so ill-conditioned, as "
                        "thin triangles make it, that rounding leaves an error of about ",
                        accuracy, " of the solution's size, above ", max_inaccuracy};
                }
                return x;
            }
        } // namespace

        Eigen::VectorXcd solve_complex_least_squares(
            const ComplexMatrix& matrix, const Eigen::VectorXcd& rhs, const char* operation)
        {
            Eigen::VectorXcd x;
            if (!solve_normal_equations(matrix, rhs, x))
            {
                x = solve_augmented_system(matrix, rhs, operation);
            }
            if (!x.allFinite())
            {
                throw QuenmarException{
                    "[", operation, "] Solving failed: the solution is not finite"};
            }
            const double matrix_norm = matrix.norm();
            const double optimality = (matrix.adjoint() * (rhs - matrix * x)).norm()
                                      / (matrix_norm * (matrix_norm * x.norm() + rhs.norm()));
            if (!(optimality <= optimality_tolerance))
            {
                throw QuenmarException{"[", operation,
                    "] Solving failed: the solution misses the least-squares minimum, its "
                    "normal residual |M^H (b - M x)| is ",
                    optimality, " of |M| (|M| |x| + |b|), above ", optimality_tolerance};
            }
            return x;
        }
    } // namespace detail
} // namespace orvel

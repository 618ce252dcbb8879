#include "frame_field/frame_field_smoother.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <Eigen/SparseCore>

#include "frame_field/detail/band4_harmonics.h"
#include "frame_field/detail/compressed_columns.h"
#include "frame_field/detail/unique_vertex_check.h"
#include "frame_field/frame_field.h"
#include "platform/algebra/sparse_least_squares.h"
#include "platform/basic/detail/parallel_blocks.h"
#include "platform/basic/logger.h"
#include "platform/mesh/solid_edges.h"
#include "platform/mesh/surface_mesh.h"
#include "platform/mesh/tetrahedral_solid.h"
#include "platform/model/brep.h"

namespace
{
    // Weight of the boundary rows against the unit-weight edge rows.
    constexpr double boundary_weight = 100.;
    // Projection: gradient-ascent step factor, convergence threshold on the
    // gradient length and step limit.
    constexpr double projection_step = 0.1;
    constexpr double projection_tolerance = 0.001;
    constexpr orvel::index_t projection_max_steps = 10000;
}  // namespace

namespace orvel
{
    class FrameFieldSmoother::Impl
    {
        using Columns = detail::CompressedColumns<double, int>;

        // A Surface vertex on no Line: its unique vertex and the surface
        // normal there, as the mesh gave it.
        struct BoundaryConstraint
        {
            index_t unique_vertex;
            Vector<3> normal;
        };

    public:
        explicit Impl(FrameField& frame_field)
            : frame_field_(frame_field), brep_(frame_field.brep()), solid_(frame_field.solid())
        {
            solid_.enable_edges();
        }

        void initialize_frame_field()
        {
            check_surface_unique_vertices();
            // Every call starts from an empty system so that a second call
            // solves the same problem instead of summing duplicated rows.
            constraints_.clear();
            compute_boundary_constraints();

            Logger::log_trace("[FrameFieldSmoother] Assembling matrix");
            const auto nb_vertices = solid_.nb_vertices();
            const auto nb_constraints = static_cast<index_t>(constraints_.size());
            const auto nb_edges = solid_.edges().nb_edges();
            const index_t nb_rows = 9 * nb_constraints + 9 * nb_edges;
            const index_t nb_cols = 9 * nb_vertices + 2 * nb_constraints;
            system_matrix_.resize(nb_rows, nb_cols);
            right_hand_side_ = Eigen::VectorXd::Zero(nb_rows);

            // The entries go straight into the compressed columns, without a
            // triplet list: the same rows are assembled twice, a first time
            // to count each column's entries, a second time to place them
            // (edge rows hold 2 entries and boundary rows 3).
            Columns columns{system_matrix_};
            assemble_rows(columns);
            columns.start();
            assemble_rows(columns);

            solve();

            Logger::log_trace("[FrameFieldSmoother] Saving result");
            project_all_vertices();
        }

    private:
        // Constraints index frames by the unique vertex of every Surface
        // vertex: all are checked before a frame is set.
        void check_surface_unique_vertices() const
        {
            for (const auto& surface : brep_.surfaces())
            {
                detail::check_unique_vertices(brep_, surface, surface.mesh().nb_vertices(),
                                              "[FrameFieldSmoother::initialize_frame_field]");
            }
        }

        void compute_boundary_constraints()
        {
            for (const auto& surface : brep_.surfaces())
            {
                const auto& mesh = surface.mesh();
                for (index_t v = 0; v < mesh.nb_vertices(); v++)
                {
                    const auto unique_vertex = brep_.unique_vertex({surface.component_id(), v});
                    if (brep_.has_component_mesh_vertices(unique_vertex,
                                                          Line3D::component_type_static()))
                    {
                        continue;
                    }
                    const auto normal = mesh.polygon_vertex_normal(v);
                    if (!normal)
                    {
                        continue;
                    }
                    constraints_.push_back({unique_vertex, normal.value()});
                    // Temporary frame until the projection overwrites it.
                    frame_field_.set_frame(
                        unique_vertex, Frame<3>{{normal.value(), normal.value(), normal.value()}});
                }
            }
        }

        void assemble_rows(Columns& columns)
        {
            assemble_boundary_rows(columns, assemble_edge_rows(columns));
        }

        // Rows 9e to 9e + 8 ask the coefficients of both ends of edge e to be
        // equal: c(p1) - c(p0) = 0.
        index_t assemble_edge_rows(Columns& columns) const
        {
            const auto& edges = solid_.edges();
            index_t row{0};
            for (index_t e = 0; e < edges.nb_edges(); e++)
            {
                const auto& vertices = edges.edge_vertices(e);
                for (index_t j = 0; j < 9; j++)
                {
                    columns.add(row, 9 * vertices[0] + j, -1.);
                    columns.add(row, 9 * vertices[1] + j, 1.);
                    row++;
                }
            }
            return row;
        }

        // For constraint k at vertex u with normal n and R the band-4 rotation
        // taking z to n:
        //   w (c(u) + a_k R e0 + b_k R e8) = w sqrt(7/12) R e4,
        // whose solutions in c(u) are every frame with one axis along n, a_k
        // and b_k (columns 9N + 2k, 9N + 2k + 1) fixing the rotation about it.
        index_t assemble_boundary_rows(Columns& columns, index_t row)
        {
            const index_t first_free_column = 9 * solid_.nb_vertices();
            const Vector<3> z_axis{{0., 0., 1.}};
            for (index_t k = 0; k < constraints_.size(); k++)
            {
                const auto& constraint = constraints_[k];
                // normal_rotation_angles takes z to (nx, ny, |nz|), the mirror
                // of a downward normal; -n stands for the same frame axis and
                // is taken exactly. (A NaN normal stays NaN and still throws.)
                const auto normal =
                    constraint.normal.value(2) < 0 ? -constraint.normal : constraint.normal;
                const detail::Band4Matrix rotation =
                    detail::band4_rotation(detail::normal_rotation_angles(z_axis, normal));
                const detail::Band4Vector rotated_e0 = rotation * detail::band4_e0;
                const detail::Band4Vector rotated_e4 = rotation * detail::band4_e4;
                const detail::Band4Vector rotated_e8 = rotation * detail::band4_e8;
                const auto free_column = first_free_column + 2 * k;
                for (index_t j = 0; j < 9; j++)
                {
                    columns.add(row, 9 * constraint.unique_vertex + j, boundary_weight);
                    columns.add(row, free_column, boundary_weight * rotated_e0(j));
                    columns.add(row, free_column + 1, boundary_weight * rotated_e8(j));
                    right_hand_side_(row) = (detail::sqrt_7_12 * boundary_weight) * rotated_e4(j);
                    row++;
                }
            }
            return row;
        }

        void solve()
        {
            Logger::log_trace("[FrameFieldSmoother] Solving");
            solution_ = Eigen::VectorXd::Zero(system_matrix_.cols());
            const auto report =
                solve_least_squares(system_matrix_, right_hand_side_, solution_,
                                    {1e-6, static_cast<index_t>(10 * solid_.nb_vertices()),
                                     "FrameFieldSmoother::solve"});
            Logger::log_trace("[FrameFieldSmoother::solve] ", report.iterations,
                              " iterations, estimated error ", report.error);
            if (!report.converged)
            {
                throw QuenmarException{"[FrameFieldSmoother::solve] Solving failed: ",
                                       report.failure};
            }
        }

        // Each vertex's projection reads only the solution and the constant
        // tables and writes its own frame, so the result does not depend on
        // how the range is split.
        void project_all_vertices()
        {
            detail::for_each_index(solid_.nb_vertices(), [this](index_t v)
                                   { frame_field_.set_frame(v, project_harmonic(v)); });
        }

        // Gradient ascent over rotations of the best reference description s
        // towards the vertex's normalised coefficients q: the gradient of
        // q . s under small rotations about x, y, z is (q . L s), and each
        // step rotates s by 0.1 times it.
        //
        // The frame is the one s describes: s = rho(M) f0 with M the
        // reference rotation followed by every step, each step's rotation
        // taken in band4_rotation's factor order Rx Ry Rz, so the axes are
        // M's columns. (Turning the reference axes of best_reference_rotation
        // by euler_rotation_matrix instead, whose factor order differs, ends
        // off the described frame: up to 31 degrees from the normals on a box
        // turned 45 degrees about z then 30 about x, whose vertices start
        // from reference 4.)
        Frame<3> project_harmonic(index_t vertex) const
        {
            detail::Band4Vector coefficients = solution_.segment<9>(9 * vertex);
            const double norm2 = coefficients.squaredNorm();
            if (norm2 > 0)
            {
                coefficients /= std::sqrt(norm2);
            }
            const auto chosen = detail::best_reference_index(coefficients);
            detail::Band4Vector reference = detail::reference_band4_frames[chosen];
            detail::RotationMatrix rotation =
                detail::band4_rotation_matrix(detail::reference_rotation_angles[chosen]);
            const auto& generators = detail::band4_generators;
            for (index_t nb_steps = 0;;)
            {
                const Vector<3> gradient{{coefficients.dot(generators[0].lazyProduct(reference)),
                                          coefficients.dot(generators[1].lazyProduct(reference)),
                                          coefficients.dot(generators[2].lazyProduct(reference))}};
                if (gradient.length() < projection_tolerance)
                {
                    std::array<Vector<3>, 3> axes;
                    for (Eigen::Index j = 0; j < 3; j++)
                    {
                        axes[j] = Vector<3>{{rotation(0, j), rotation(1, j), rotation(2, j)}};
                    }
                    return Frame<3>{axes};
                }
                const auto step = gradient * projection_step;
                reference = detail::band4_rotate(step, reference);
                rotation = detail::band4_rotation_matrix(step) * rotation;
                if (++nb_steps == projection_max_steps)
                {
                    Logger::log_error("[FrameFieldSmoother::project_harmonic] Invalid projection");
                    return Frame<3>{};
                }
            }
        }

        FrameField& frame_field_;
        const BRep& brep_;
        const TetrahedralSolid<3>& solid_;
        std::vector<BoundaryConstraint> constraints_;
        Eigen::SparseMatrix<double, Eigen::ColMajor, int> system_matrix_;
        Eigen::VectorXd right_hand_side_;
        Eigen::VectorXd solution_;
    };

    FrameFieldSmoother::FrameFieldSmoother(FrameField& frame_field)
        : impl_{std::make_unique<Impl>(frame_field)}
    {
    }

    FrameFieldSmoother::~FrameFieldSmoother() = default;

    void FrameFieldSmoother::initialize_frame_field()
    {
        impl_->initialize_frame_field();
    }
}  // namespace orvel

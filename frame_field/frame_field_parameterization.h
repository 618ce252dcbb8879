#pragma once

#include <absl/container/flat_hash_map.h>

#include <memory>

#include "frame_field/vessari_frame_field_export.h"
#include "platform/basic/uuid.h"
#include "platform/mesh/edged_curve.h"
#include "platform/mesh/hybrid_solid.h"
#include "platform/mesh/point_set.h"
#include "platform/mesh/polygonal_surface.h"

namespace orvel
{
    class FrameField;
    namespace detail
    {
        class ParameterizationContext;
    }  // namespace detail

    /// Frame-aligned periodic parameterization of the merged solid of a
    /// FrameField, and the extraction of integer points, unit edges, unit
    /// quadrangles and unit hexahedra from it.
    ///
    /// Every merged-solid vertex gets three parameters, one per frame axis,
    /// counted in cells of edge length `size`. Each parameter t is carried by
    /// the pair (cos 2 pi t, sin 2 pi t), so only t modulo 1 enters the
    /// equations: along every edge the pair of one end, turned by the angle
    /// that the frames predict, should equal the matched pair of the other
    /// end. Frame axes within 22.5 degrees of a Surface normal (either way
    /// round), and every axis at a Corner, are held at parameter 0. One
    /// least-squares solve gives every free pair, whose angle gives its
    /// parameter back.
    ///
    /// The results are left on the caller's component meshes:
    /// - "Frame Parameterization at corners": per Block tetrahedron four
    ///   Point<3> (the parameters of its local vertices in the chart of its
    ///   vertex 0), per Surface polygon three Point<2>, per Line edge two
    ///   Point<1> (the Block parameters with a constant integer axis left
    ///   out);
    /// - "Frame Parameterization Singularities": a bool per Block facet,
    ///   Surface polygon and Line edge. A Block tetrahedron with a flagged
    ///   facet, or a flagged polygon or edge, has no meaningful parameters.
    ///
    /// The FrameField, its BRep and its merged solid must outlive this object
    /// and must not change (frames included) while it is used.
    class VESSARI_FRAME_FIELD_API FrameFieldParameterization
    {
    public:
        /// Name of the vertex attribute of every extracted mesh
        /// ("mesh_element_attribute_name", unsigned int, default NO_ID): the
        /// component-mesh element each vertex comes from.
        static const char* const mesh_element_attribute_name;

        /// Enables the edges and facets of the merged solid; computes nothing.
        explicit FrameFieldParameterization(const FrameField& frame_field);
        FrameFieldParameterization(const FrameFieldParameterization&) = delete;
        FrameFieldParameterization& operator=(const FrameFieldParameterization&) = delete;
        /// Attributes still registered on the meshes stay there.
        ~FrameFieldParameterization();

        /// Computes the parameterization for cells of edge length about
        /// `size` (in model units) and writes both attributes on every Block,
        /// Surface and Line mesh (creating them on first use). May be called
        /// again; each call recomputes everything and writes into the
        /// attributes that the first call found or created.
        ///
        /// `size` is a target: along each frame axis the parameters are asked
        /// to grow by the distance travelled divided by `size`, while the
        /// Surfaces across that axis and the Corners are held at whole
        /// numbers. Between two faces a distance L apart the least-squares
        /// fit therefore stretches or squeezes the cells so that a whole
        /// number of them, the one nearest L / size, fits: the unit box at
        /// size 0.23 (L / size = 4.35) gets 4 cells across, with edges of
        /// about 0.24 to 0.27. Near a whole number and a half the cells come
        /// out uneven (edges 0.11 to 0.23 at L / size = 4.5), and just below
        /// one (about 2.45 to 2.5 on the unit box) the fit settles on neither: the
        /// cells do not stretch to the side, and a layer next to one face
        /// gets no cell (53.7% of the unit box in hexahedra at size 0.401).
        ///
        /// Throws QuenmarException, before any work and with every attribute
        /// as it was:
        /// - "[FrameFieldParameterization::compute_parameterization] Cell size
        ///   must be a positive finite number" (followed by the value) for a
        ///   size that is zero, negative or not finite;
        /// - "[FrameFieldParameterization::compute_parameterization] Cell size
        ///   <size> is too small for the model: ..." when the diagonal of the
        ///   Blocks' bounding box spans more than 2^50 cells (about 1e15):
        ///   beyond that the parameters, counted in cells, are no longer
        ///   exact integers and halves in doubles;
        /// - "[FrameFieldParameterization::compute_parameterization] <type>
        ///   <uuid> has no unique vertex for its mesh vertex <v>" for the first
        ///   Block, Surface, Line or Corner mesh vertex (a Corner's vertex 0
        ///   even when its mesh is empty) without a unique vertex;
        /// and then:
        /// - "[FrameFieldParameterization::solve] Solving failed" when the
        ///   least-squares solver does not converge (no attribute touched);
        /// - "[Point::operator/] Cannot divide Point by something close to
        ///   zero" for a frame direction of length not above 1e-30.
        ///
        /// The loops over vertices, edges, facets and tetrahedra, like the
        /// solve, share their work in fixed blocks among the calling thread
        /// and TBB's workers, at most as many at once as the caller's OpenMP
        /// thread count and TBB limits allow; the call returns once all are
        /// done, and the result does not depend on the number of threads.
        void compute_parameterization(double size);

        /// Removes "Frame Parameterization at corners" from every Block
        /// (polyhedra), Surface (polygons) and Line (edges) mesh.
        void delete_parameterization_attribute();
        /// Removes "Frame Parameterization Singularities" from every Block
        /// (facets, which it enables), Surface and Line mesh.
        void delete_singularity_attribute();
        /// Both deletions. This object keeps its own references to the
        /// attributes: extraction still reads the last results, and a later
        /// compute_parameterization writes into the detached attributes.
        void delete_attributes();

        /// Every extraction tries, for each element (Block tetrahedron,
        /// Surface polygon, Line edge) without a singular flag, every
        /// candidate of the integer box around its corner parameters: each
        /// integer point of the box (extract_points) or each unit interval,
        /// square or cube tiling it (the other three). Before it creates
        /// anything it counts them over all components, and throws
        /// QuenmarException "[FrameFieldParameterization::extract_<kind>] The
        /// parameterization gives <n> <candidates> to try, more than the limit
        /// of 1e+09; ..." when they are more than 10^9, or "... reaches 2^52
        /// in parameter space ..." when a box does. For scale: a Gmsh cylinder
        /// of 1 million tetrahedra at its mean edge length gives about
        /// 2.2e7 integer points and 6e6 unit cubes to try.
        ///
        /// It also estimates what it will return, one point or cell per unit
        /// of the elements' parameter length, area or volume, and the memory
        /// that takes at its peak (about 32 bytes per point, 580 per
        /// hexahedron), and throws "[FrameFieldParameterization::
        /// extract_<kind>] The parameterization gives about <n> <results>,
        /// which need an estimated <b> bytes, more than the <a> bytes of
        /// memory available; ..." when that is above the memory the process
        /// can still take (the system's available memory, within the
        /// address-space limit). The built-in cylinder of frame_field_example
        /// at size 0.001 (a 240th of its edge length) asks 1.4e7 hexahedra,
        /// 8e9 bytes.

        /// For every Block, the points at which all three parameters are
        /// integers, one point per tetrahedron whose parameters hold it (no
        /// merging). Keyed by Block uuid.
        ///
        /// A point, or a corner of a cell below, counts as held by an
        /// element when it lies within 0.01 cells of the element's parameters
        /// and its barycentric coordinates there are all at least -0.01; it
        /// is then mapped to 3D by those coordinates, so it lies in the
        /// element or sticks out of it by at most about 1% of the element's
        /// size. An element whose parameters are degenerate holds nothing.
        /// Throws std::out_of_range before compute_parameterization (or for a
        /// Block added since), and the candidate limit above.
        absl::flat_hash_map<uuid, std::unique_ptr<PointSet<3>>> extract_points() const;
        /// For every Line, its unit parameter intervals as separate edges
        /// (two vertices of their own each). Same failures as extract_points.
        absl::flat_hash_map<uuid, std::unique_ptr<EdgedCurve<3>>> extract_edges() const;
        /// For every Surface (a TriangulatedSurface<3>, else std::bad_cast),
        /// its unit parameter squares as separate quadrangles, corners
        /// counter-clockwise in parameter space.
        absl::flat_hash_map<uuid, std::unique_ptr<PolygonalSurface<3>>> extract_quadrangles() const;
        /// For every Block (a TetrahedralSolid<3>, else std::bad_cast), its unit
        /// parameter cubes as separate hexahedra, corners in VTK order of the
        /// parameter axes.
        absl::flat_hash_map<uuid, std::unique_ptr<HybridSolid<3>>> extract_hexahedra() const;

    private:
        friend class detail::ParameterizationContext;
        class Impl;
        std::unique_ptr<Impl> impl_;
    };
}  // namespace orvel

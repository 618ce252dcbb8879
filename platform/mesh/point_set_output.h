#pragma once

#include <absl/strings/string_view.h>

#include <string>

#include "platform/basic/factory.h"
#include "platform/mesh/point_set.h"

namespace orvel
{
    /// A point-set file writer, made for one file name by the registry
    /// PointSetOutputFactory<d> under the file's extension.
    template <index_t dimension>
    class QUENMAR_MESH_API PointSetOutput
    {
    public:
        virtual ~PointSetOutput();

        /// Writes the points in vertex order with every VariableAttribute<double>
        /// of the vertices (other attributes are not written). Doubles are
        /// written with 17 significant digits, so reading gives them back
        /// exactly. Throws QuenmarException when the file cannot be written.
        virtual void write(const PointSet<dimension>& point_set) const = 0;

        absl::string_view filename() const
        {
            return filename_;
        }

    protected:
        explicit PointSetOutput(absl::string_view filename);

    private:
        std::string filename_;
    };

    /// Process-wide registry of point-set writers, keyed by the lower-case
    /// file extension ("vtp", "csv"); filled by QuenmarMesh::initialize().
    template <index_t dimension>
    using PointSetOutputFactory =
        Factory<std::string, PointSetOutput<dimension>, absl::string_view>;

    /// Writes a point set with the writer registered for the file's extension
    /// (compared in lower case). Initialises QuenmarMesh if needed. Throws
    /// QuenmarException for an extension without writer and for any failure
    /// of the writer.
    template <index_t dimension>
    QUENMAR_MESH_API void save_point_set(
        const PointSet<dimension>& point_set, absl::string_view filename);
} // namespace orvel

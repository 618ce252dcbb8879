#pragma once

#include <absl/strings/string_view.h>

#include <memory>
#include <string>

#include "platform/basic/factory.h"
#include "platform/mesh/point_set.h"

namespace orvel
{
    /// A point-set file reader, made for one file name by the registry
    /// PointSetInputFactory<d> under the file's extension.
    template <index_t dimension>
    class QUENMAR_MESH_API PointSetInput
    {
    public:
        virtual ~PointSetInput();

        /// Reads the whole file into a new point set: its points in file order
        /// and every double vertex attribute of the file. Throws
        /// QuenmarException naming the file and the line or element at fault;
        /// nothing partly read is returned.
        virtual std::unique_ptr<PointSet<dimension>> read() = 0;

        absl::string_view filename() const
        {
            return filename_;
        }

    protected:
        explicit PointSetInput(absl::string_view filename);

    private:
        std::string filename_;
    };

    /// Process-wide registry of point-set readers, keyed by the lower-case
    /// file extension ("vtp", "csv"); filled by QuenmarMesh::initialize().
    template <index_t dimension>
    using PointSetInputFactory = Factory<std::string, PointSetInput<dimension>, absl::string_view>;

    /// Reads a point set with the reader registered for the file's extension
    /// (compared in lower case). Initialises QuenmarMesh if needed. Throws
    /// QuenmarException for an extension without reader and for any failure
    /// of the reader.
    template <index_t dimension>
    QUENMAR_MESH_API std::unique_ptr<PointSet<dimension>> load_point_set(
        absl::string_view filename);
} // namespace orvel

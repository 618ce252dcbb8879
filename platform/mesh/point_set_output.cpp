/*
 * Chooses and runs a point-set file writer. save_point_set makes sure the library has filled the
 * writer registry, takes the file extension in lower case and looks it up as a registry key. A
 * missing key becomes an error listing the known keys; otherwise a writer made for that file name
 * writes the point set and is dropped when write returns.
 */
#include "platform/mesh/point_set_output.h"

#include <absl/strings/ascii.h>
#include <absl/strings/str_join.h>

#include "platform/basic/filename.h"
#include "platform/basic/printable_text.h"
#include "platform/mesh/quenmar_mesh_library.h"

namespace orvel
{
    template <index_t dimension>
    PointSetOutput<dimension>::PointSetOutput(absl::string_view filename) : filename_(filename)
    {
    }

    template <index_t dimension>
    PointSetOutput<dimension>::~PointSetOutput() = default;

    template <index_t dimension>
    void save_point_set(const PointSet<dimension>& point_set, absl::string_view filename)
    {
        // Without this the registry holds no writers and every extension would be refused.
        QuenmarMesh::initialize();
        const auto extension = absl::AsciiStrToLower(extension_from_filename(filename));
        using Registry = PointSetOutputFactory<dimension>;
        // Checked before create so the error can name the extension and every known key.
        if (!Registry::has_creator(extension))
        {
            const auto known = Registry::list_creators();
            throw QuenmarException{"[save_point_set] No ", dimension,
                "D point set writer for the extension \"", printable_text(extension),
                "\" of file \"", printable_text(filename),
                "\" (known: ", absl::StrJoin(known, ", "), ")"};
        }
        Registry::create(extension, filename)->write(point_set);
    }

    template class PointSetOutput<2>;
    template class PointSetOutput<3>;
    template QUENMAR_MESH_API void save_point_set(const PointSet<2>&, absl::string_view);
    template QUENMAR_MESH_API void save_point_set(const PointSet<3>&, absl::string_view);
} // namespace orvel

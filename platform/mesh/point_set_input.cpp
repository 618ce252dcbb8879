/*
 * Chooses and runs a point-set file reader. load_point_set makes sure the library has filled the
 * reader registry, takes the file extension in lower case and looks it up as a registry key. A
 * missing key becomes an error listing the known keys; otherwise the new reader reads the file and
 * is dropped once read returns.
 */
#include "platform/mesh/point_set_input.h"

#include <absl/strings/ascii.h>
#include <absl/strings/str_join.h>

#include "platform/basic/filename.h"
#include "platform/basic/printable_text.h"
#include "platform/mesh/quenmar_mesh_library.h"

namespace orvel
{
    template <index_t dimension>
    PointSetInput<dimension>::PointSetInput(absl::string_view filename) : filename_(filename)
    {
    }

    template <index_t dimension>
    PointSetInput<dimension>::~PointSetInput() = default;

    template <index_t dimension>
    std::unique_ptr<PointSet<dimension>> load_point_set(absl::string_view filename)
    {
        // Must come first: the registry holds no readers until initialisation has registered them.
        QuenmarMesh::initialize();
        const auto extension = absl::AsciiStrToLower(extension_from_filename(filename));
        using Registry = PointSetInputFactory<dimension>;
        // Checked before create so the error can name the extension and every known key.
        if (!Registry::has_creator(extension))
        {
            const auto known = Registry::list_creators();
            throw QuenmarException{"[load_point_set] No ", dimension,
                "D point set reader for the extension \"", printable_text(extension),
                "\" of file \"", printable_text(filename),
                "\" (known: ", absl::StrJoin(known, ", "), ")"};
        }
        return Registry::create(extension, filename)->read();
    }

    template class PointSetInput<2>;
    template class PointSetInput<3>;
    template QUENMAR_MESH_API std::unique_ptr<PointSet<2>> load_point_set(absl::string_view);
    template QUENMAR_MESH_API std::unique_ptr<PointSet<3>> load_point_set(absl::string_view);
} // namespace orvel

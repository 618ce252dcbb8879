/*
 * Sets up the quenmar_mesh library. initialize finds or creates one process-wide QuenmarMesh
 * through Singleton, keyed by its type, and hands initialisation to the Library base, which runs
 * do_initialize. That step registers vtp and csv point-set readers and writers for dimensions 2
 * and 3 under lower-case keys, matching the lower-cased extensions that load_point_set and
 * save_point_set look up.
 */
#include "platform/mesh/quenmar_mesh_library.h"

#include "platform/mesh/csv_point_set.h"
#include "platform/mesh/vtp_point_set.h"

namespace orvel
{
    namespace
    {
        template <index_t dimension>
        void register_point_set_files()
        {
            PointSetInputFactory<dimension>::template register_creator<
                detail::VtpPointSetInput<dimension>>("vtp");
            PointSetInputFactory<dimension>::template register_creator<
                detail::CsvPointSetInput<dimension>>("csv");
            PointSetOutputFactory<dimension>::template register_creator<
                detail::VtpPointSetOutput<dimension>>("vtp");
            PointSetOutputFactory<dimension>::template register_creator<
                detail::CsvPointSetOutput<dimension>>("csv");
        }
    } // namespace

    QuenmarMesh::QuenmarMesh() = default;
    QuenmarMesh::~QuenmarMesh() = default;

    void QuenmarMesh::initialize()
    {
        // A null result means no instance exists yet, so one is made and stored under the same
        // key.
        auto* library = dynamic_cast<QuenmarMesh*>(Singleton::instance(typeid(QuenmarMesh)));
        if (library == nullptr)
        {
            library = new QuenmarMesh;
            Singleton::set_instance(typeid(QuenmarMesh), library);
        }
        library->call_initialize("QuenmarMesh");
    }

    void QuenmarMesh::do_initialize()
    {
        register_point_set_files<2>();
        register_point_set_files<3>();
    }
} // namespace orvel

# Mesh files: VTK writers and tetrahedral mesh readers.
set(QUENMAR_MESH_IO_SOURCES
  vtk_writer.cpp)

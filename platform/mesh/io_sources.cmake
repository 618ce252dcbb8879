# Mesh files: VTK writers and tetrahedral mesh readers.
set(QUENMAR_MESH_IO_SOURCES
  msh_tetrahedral_input.cpp
  tetrahedral_mesh_input.cpp
  vtk_writer.cpp
  vtu_tetrahedral_input.cpp)

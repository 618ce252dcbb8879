# Mesh files: VTK writers, tetrahedral mesh readers and the renumbering of a
# mesh read for memory locality.
set(QUENMAR_MESH_IO_SOURCES
  morton_order.cpp
  msh_tetrahedral_input.cpp
  tetrahedral_mesh_input.cpp
  vtk_writer.cpp
  vtu_tetrahedral_input.cpp)

# Mesh files: VTK writers, tetrahedral mesh readers and the renumbering of a
# mesh read for memory locality.
set(QUENMAR_MESH_IO_TESTS
  test_corrupt_solids.cpp
  test_file_failures.cpp
  test_morton_order.cpp
  test_msh_reader.cpp
  test_vtk_writer.cpp
  test_vtu_reader.cpp)

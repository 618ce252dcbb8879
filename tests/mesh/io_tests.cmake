# Mesh files: VTK writers and tetrahedral mesh readers.
set(QUENMAR_MESH_IO_TESTS
  test_file_failures.cpp
  test_msh_reader.cpp
  test_vtk_writer.cpp
  test_vtu_reader.cpp)

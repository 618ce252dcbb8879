# Mesh files: VTK writers and tetrahedral mesh readers.
set(QUENMAR_MESH_IO_TESTS
  test_msh_reader.cpp
  test_vtk_writer.cpp
  test_vtu_reader.cpp)
# The tests read the written files back with pugixml, independently of the
# library's own readers.
cmake_language(DEFER CALL target_link_libraries quenmar_mesh_tests PRIVATE pugixml::pugixml)

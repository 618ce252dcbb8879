# Regular grids, grid scalar functions, point-set files and the library class.
set(QUENMAR_MESH_GRID_SOURCES
  csv_point_set.cpp
  grid.cpp
  point_set_input.cpp
  point_set_io.cpp
  point_set_output.cpp
  quenmar_mesh_library.cpp
  regular_grid.cpp
  regular_grid_scalar_function.cpp
  vtp_point_set.cpp)

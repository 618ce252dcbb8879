# Regular grids, grid scalar functions and point-set files.
set(QUENMAR_MESH_GRID_TESTS
  test_point_set_io.cpp
  test_regular_grid.cpp)

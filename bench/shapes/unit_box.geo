// The unit cube [0, 1]^3. At cell sizes whose count across it lies just
// below a whole number and a half (sizes 0.401 to 0.405) the cells do not
// stretch to the side and a layer next to one face gets no hexahedra: 53.7%
// of the volume in hexahedra at 0.401, 72.9% at 0.405, 100% at 0.41 (meshed
// by make_shape_meshes.sh).
SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 1, 1, 1};

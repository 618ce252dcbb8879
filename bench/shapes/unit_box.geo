// The unit cube [0, 1]^3. At cell sizes whose count across it lies just
// below a whole number and a half (sizes 0.401 to 0.405) the parameterization
// leaves cells next to one face out: 66.8% of the volume in hexahedra at 0.401.
SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 1, 1, 1};

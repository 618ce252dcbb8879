// The cube [-1, 1]^3 with a cylindrical hole of radius 0.5 through it along z.
SetFactory("OpenCASCADE");
Box(1) = {-1, -1, -1, 2, 2, 2};
Cylinder(2) = {0, 0, -1.5, 0, 0, 3, 0.5};
BooleanDifference{ Volume{1}; Delete; }{ Volume{2}; Delete; }

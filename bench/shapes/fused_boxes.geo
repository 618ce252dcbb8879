// Two 2 x 1 x 1 boxes fused at an angle: the second starts inside the end of
// the first and turns 35 degrees about the vertical axis.
SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 2, 1, 1};
Box(2) = {1.5, 0, 0, 2, 1, 1};
Rotate{ {0, 0, 1}, {1.5, 0, 0}, 35 * Pi / 180 }{ Volume{2}; }
BooleanUnion{ Volume{1}; Delete; }{ Volume{2}; Delete; }

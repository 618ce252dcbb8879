// An L-shaped block: the 2 x 2 x 1 box without its 1 x 1 x 1 quarter at
// x > 1, y > 1.
SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 2, 2, 1};
Box(2) = {1, 1, -0.5, 1.5, 1.5, 2};
BooleanDifference{ Volume{1}; Delete; }{ Volume{2}; Delete; }

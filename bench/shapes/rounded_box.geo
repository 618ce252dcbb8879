// The cube [-1, 1]^3 with every edge rounded to a radius of 0.3.
SetFactory("OpenCASCADE");
Box(1) = {-1, -1, -1, 2, 2, 2};
Fillet{1}{1:12}{0.3}

// The sphere of radius 1 centred on the origin.
SetFactory("OpenCASCADE");
Sphere(1) = {0, 0, 0, 1};

#!/usr/bin/env bash
# Meshes the cylinder of radius 1 and height 2 (axis z, from z = -1 to 1) into
# tetrahedra of uniform size with Debian's gmsh, as Gmsh 4.1 ASCII files for
# the whole-pipeline benchmark:
#   cylinder_100k.msh  about 100 thousand tetrahedra
#   cylinder_1m.msh    about 1 million tetrahedra
# then: build/bin/frame_field_example --input cylinder_100k.msh --no-output
#
# Usage: bench/make_cylinder_meshes.sh [DIR] [--small-only]   (DIR default: build/bench_meshes)
# Installs gmsh with apt-get when it is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
directory="$root/build/bench_meshes"
sizes=("100k 0.0661" "1m 0.0307")
for argument in "$@"; do
  case "$argument" in
    --small-only) sizes=("${sizes[0]}") ;;
    -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) directory="$argument" ;;
  esac
done

source "$root/bench/gmsh_meshing.sh"
ensure_gmsh

mkdir -p "$directory"
geometry="$directory/cylinder.geo"
# Built-in kernel: the disk z = -1 extruded by 2 along z. The mesh size is
# set on the command line, the same everywhere; one thread keeps the meshes
# the same from run to run.
cat > "$geometry" <<'GEO'
Point(1) = {0, 0, -1};
Point(2) = {1, 0, -1};
Point(3) = {0, 1, -1};
Point(4) = {-1, 0, -1};
Point(5) = {0, -1, -1};
Circle(1) = {2, 1, 3};
Circle(2) = {3, 1, 4};
Circle(3) = {4, 1, 5};
Circle(4) = {5, 1, 2};
Curve Loop(1) = {1, 2, 3, 4};
Plane Surface(1) = {1};
Extrude {0, 0, 2} { Surface{1}; }
GEO

for entry in "${sizes[@]}"; do
  read -r name size <<< "$entry"
  mesh_geometry "$geometry" "$size" "$directory/cylinder_$name.msh"
done

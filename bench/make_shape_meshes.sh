#!/usr/bin/env bash
# Meshes the test shapes of bench/shapes/*.geo (Gmsh's OpenCASCADE kernel) into
# about 100 thousand tetrahedra of uniform size each, with Debian's gmsh, as
# Gmsh 4.1 ASCII files: sphere, box_with_hole, fused_boxes, rounded_box,
# l_block and unit_box, plus cylinder_100k.msh from make_cylinder_meshes.sh. Then for each:
#   build/bin/frame_field_example --input DIR/sphere.msh --output DIR/sphere
#
# Usage: bench/make_shape_meshes.sh [DIR]   (DIR default: build/bench_meshes)
# Installs gmsh with apt-get when it is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
directory="$root/build/bench_meshes"
for argument in "$@"; do
  case "$argument" in
    -h|--help) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) directory="$argument" ;;
  esac
done

source "$root/bench/gmsh_meshing.sh"
ensure_gmsh
mkdir -p "$directory"

# Mesh size per shape: the cylinder's 100k size 0.0661 (volume 2 pi) scaled
# by the cube root of the volume ratio, since a uniform mesh has a number of
# tetrahedra proportional to volume / size^3.
shapes=("sphere 4.19" "box_with_hole 6.43" "fused_boxes 3.68" "rounded_box 7.77"
  "l_block 3.00" "unit_box 1.00")
for entry in "${shapes[@]}"; do
  read -r name volume <<< "$entry"
  size=$(awk -v v="$volume" 'BEGIN { printf "%.4f", 0.0661 * (v / 6.2832) ^ (1 / 3) }')
  mesh_geometry "$root/bench/shapes/$name.geo" "$size" "$directory/$name.msh"
done
"$root/bench/make_cylinder_meshes.sh" "$directory" --small-only

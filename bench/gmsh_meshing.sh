# Shared by the mesh-making scripts of bench/: source it, then call
# ensure_gmsh once and mesh_geometry for every mesh.

# Installs Debian's gmsh with apt-get when it is missing.
ensure_gmsh() {
  command -v gmsh > /dev/null && return
  local sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends gmsh > /dev/null
}

# mesh_geometry GEO SIZE FILE: tetrahedra of uniform size SIZE in FILE (Gmsh
# 4.1 ASCII), the log next to it; prints the tetrahedron count. One thread
# keeps the meshes the same from run to run.
mesh_geometry() {
  local geometry=$1 size=$2 file=$3
  local log="${file%.msh}.log"
  gmsh "$geometry" -3 -format msh41 -clmin "$size" -clmax "$size" \
    -nt 1 -o "$file" > "$log" 2>&1 \
    || { tail -20 "$log" >&2; return 1; }
  local tetrahedra
  tetrahedra=$(awk '/^\$Elements/ { getline; blocks = $1; inside = 1; next }
    inside && blocks > 0 { if ($1 == 3 && $3 == 4) count += $4; skip = $4;
      for (i = 0; i < skip; i++) getline; blocks-- }
    END { print count + 0 }' "$file")
  echo "$file: $tetrahedra tetrahedra (mesh size $size)"
}

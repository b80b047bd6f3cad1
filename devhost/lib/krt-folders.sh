# Sourced by devhost/enter and scripts/test (POSIX sh).
# Folders Krt itself fills in the stand-in host: a checkout or build tree
# inside one would meet the program's own files there (its work folder, its
# installation, its default staging folder, its run folder), so neither may
# lie in one. A tree may hold one (a checkout at /tmp/krt holds the default
# staging folder): devhost/enter then keeps what Krt writes there in the
# sandbox.
KRT_FOLDERS="/var/tmp/krt /opt/krt /opt/zk /usr/local/krt /mnt/boot /tmp/krt/stagingdirectory /run/krt"

# krt_folder_holding PATH: prints the folder of KRT_FOLDERS that holds PATH
# (or is PATH); fails when none does.
krt_folder_holding() {
  for krt_folder in $KRT_FOLDERS; do
    case "$1/" in
      "$krt_folder"/*) echo "$krt_folder"; return 0 ;;
    esac
  done
  return 1
}

# krt_folder_within PATH: prints a folder of KRT_FOLDERS that lies inside PATH;
# fails when none does.
krt_folder_within() {
  for krt_folder in $KRT_FOLDERS; do
    case "$krt_folder/" in
      "${1%/}"/?*) echo "$krt_folder"; return 0 ;;
    esac
  done
  return 1
}
